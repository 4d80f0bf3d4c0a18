// Archives and raw deflate streams written at test time by independent encoders (Python's
// zipfile and zlib with every strategy, Info-ZIP zip) must expand to what went in.

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "memory_decoding.h"
#include "sha256.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "unzip/unzip_archive.h"

using namespace unzip;
using namespace unzip_test;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// One row of EXPECTED.tsv. member is a member name, or "-" for a bare deflate stream, and sha256
// is the hex digest of the expanded content.
struct Expected
{
    std::string member;
    std::string sha256;
};

TEST(IndependentEncoders, EverythingTheyWriteExpandsToItsInput)
{
    TempDir dir;
#ifdef KAVOR_INDEPENDENT_ARCHIVES
    // Made at build time on the build machine: a cross build's tests cannot start its python3.
    const std::filesystem::path archives = KAVOR_INDEPENDENT_ARCHIVES;
#else
    // Without the archives made at build time, the Python script writes the archives and
    // EXPECTED.tsv into the temporary directory. It must exit with 0.
    const std::filesystem::path archives = dir.path();
    const auto made = testing_support::runProcess(
        "python3", {KAVOR_UNZIP_TEST_DIR "/make_test_archives.py", dir.path().string()});
    ASSERT_EQ(made.status, 0) << made.errors;
#endif

    std::map<std::string, std::vector<Expected>> expected;
    std::ifstream in(archives / "EXPECTED.tsv");
    // Each line is file, member and digest, separated by tabs. The rows of one file are grouped
    // under its name, so each archive is extracted once.
    for (std::string line; std::getline(in, line);) {
        std::stringstream fields(line);
        std::string file, member, digest;
        std::getline(fields, file, '\t');
        std::getline(fields, member, '\t');
        std::getline(fields, digest, '\t');
        expected[file].push_back({member, digest});
    }
    // Requiring more than 70 distinct files fails the test if the script wrote few of them or
    // none.
    ASSERT_GT(expected.size(), 70u);

    for (const auto& [file, members] : expected) {
        SCOPED_TRACE(file);
        const std::filesystem::path path = archives / file;
        // A "-" member marks a raw deflate stream. It is decoded in memory as method 8, with only
        // its compressed size known.
        if (members.front().member == "-") {
            const std::string stream = readFile(path);
            MemberFormat format;
            format.method = 8;
            format.compressedSize = static_cast<std::int64_t>(stream.size());
            const MemoryDecodeResult r = decodeFromMemory(
                format,
                std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(sha256Hex(std::string(r.output.begin(), r.output.end())),
                      members.front().sha256);
            continue;
        }
        const std::filesystem::path target = dir.path() / ("out_" + file);
        // The result counts directory entries too, so it can exceed the number of listed files but
        // never fall short of it.
        EXPECT_GE(UnzipArchive(path.string(), target.string()),
                  static_cast<std::int32_t>(members.size()));
        // Only regular files are counted, so the directories created for nested paths do not
        // matter.
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(target))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, members.size());
        for (const Expected& e : members) {
            // Member names are UTF-8. Going through u8string keeps them intact on Windows, where a
            // narrow string is read in the ANSI code page.
            const std::filesystem::path out =
                target / std::filesystem::path(std::u8string(e.member.begin(), e.member.end()));
            ASSERT_TRUE(std::filesystem::is_regular_file(out)) << e.member;
            EXPECT_EQ(sha256Hex(readFile(out)), e.sha256) << e.member;
        }
    }
}

} // namespace
