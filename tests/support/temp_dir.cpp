/*
 * Creates and removes per-test temporary directories and provides whole-file read and write
 * helpers, a sorted listing of a tree, and the test data directory.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

TempDir::TempDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when it did not exist.
    std::random_device random;
    // Up to 100 random names; create_directory returns false for a name that exists, so a taken
    // one is never reused.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("kavor-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate))
            m_path = candidate;
    }
    if (m_path.empty())
        throw std::runtime_error("cannot create a temporary directory");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "kavor-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why pattern is passed through data().
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
#endif
}

TempDir::~TempDir()
{
    // The error_code overloads keep the destructor from throwing; a failed removal leaves the
    // directory behind.
    std::error_code ec;
    // Tests may leave read-only files and directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A directory without write or execute permission would stop remove_all from deleting its
        // entries.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::filesystem::path& path, std::string_view contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Checked after the write, so a failed open and a short write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> listingOf(const std::filesystem::path& root)
{
    std::vector<std::string> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // "/" between names on every system, so that one listing serves both.
        std::string line = entry.path().lexically_relative(root).generic_string();
        // Directories get no size: a 12-byte file sub/a.txt is listed as sub/a.txt 12, and its
        // directory as sub.
        if (entry.is_regular_file())
            line += " " + std::to_string(entry.file_size());
        listing.push_back(std::move(line));
    }
    std::sort(listing.begin(), listing.end());
    return listing;
}

std::filesystem::path testDataDir()
{
    return KAVOR_TEST_DATA_DIR;
}

} // namespace testing_support
