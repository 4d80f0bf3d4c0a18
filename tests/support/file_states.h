#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace testing_support {

// Every file under root with what a write would change: its size, its modification time to the
// nanosecond and its inode (a file replaced by a rename gets a new one), one line each, sorted.
// Two listings compare equal only when nothing under root was written, created or removed.
inline std::vector<std::string> fileStatesOf(const std::filesystem::path& root)
{
    std::vector<std::string> states;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat status
        {};
        ::lstat(entry.path().c_str(), &status);
        states.push_back(entry.path().lexically_relative(root).string() + " size " +
                         std::to_string(status.st_size) + " modified " +
                         std::to_string(status.st_mtim.tv_sec) + "." +
                         std::to_string(status.st_mtim.tv_nsec) + " inode " +
                         std::to_string(status.st_ino));
    }
    std::sort(states.begin(), states.end());
    return states;
}

} // namespace testing_support
