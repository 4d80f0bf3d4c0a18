/*
 * Lists the names in a directory that match a wildcard mask. listMatching splits the pattern at
 * its last slash or backslash into directory and mask, and converts both ways between engine and
 * OS paths. It filters the entries with wildcardMatch and sorts the result, folding ASCII case.
 */
#include "platform/directory_listing.h"

#include <algorithm>

#include "directory_entries.h"
#include "platform/os_path.h"

namespace platform {
namespace {

// Folds only ASCII letters to upper case; every other byte compares as it is.
char foldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

} // namespace

bool wildcardMatch(std::string_view mask, std::string_view name)
{
    // Iterative match with one backtrack point: linear for the single-star masks used here and
    // never exponential for hostile ones.
    std::size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || foldCase(mask[m]) == foldCase(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so abc matches abc*.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::vector<std::string> listMatching(std::string_view enginePattern)
{
    const auto split = enginePattern.find_last_of("\\/");
    const std::string_view mask =
        split == std::string_view::npos ? enginePattern : enginePattern.substr(split + 1);
    // The directory keeps its trailing separator; a pattern without one searches the current
    // directory.
    std::string directory =
        split == std::string_view::npos ? "." : std::string(enginePattern.substr(0, split + 1));

    std::vector<std::string> names;
    for (const DirectoryEntry& entry : directoryEntries(toOsPath(directory))) {
        std::string name = fromOsPath(entry.name);
        if (wildcardMatch(mask, name))
            names.push_back(std::move(name));
    }
    // NTFS lists names in upper-case order; doing the same keeps the order users know.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto folded = [](const std::string& s) {
            std::string f(s);
            for (char& c : f)
                c = foldCase(c);
            return f;
        };
        const std::string fa = folded(a), fb = folded(b);
        // Names equal but for case fall back to their raw bytes, so the order is total and
        // repeatable.
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

} // namespace platform
