#pragma once

#include <filesystem>
#include <vector>

#include "platform/directories.h"

namespace platform {

// One entry of a directory, as the directory itself tells it (links are not followed).
struct DirectoryEntry
{
    std::filesystem::path name;
    bool isDirectory = false;
    bool isLink = false; // a symbolic link, or on Windows any reparse point (a junction too)
    bool isRegularFile = false;
};

// The entries of a directory, without "." and "..", in no particular order; nothing when it
// cannot be read. (On Windows through FindFirstFileExW: the C runtime's directory reading stops
// at 260 characters.)
std::vector<DirectoryEntry> directoryEntries(const std::filesystem::path& directory);

} // namespace platform
