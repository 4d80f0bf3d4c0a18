#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace testing_support {

// What a write would change about one file: its size, its modification time to the unit the
// file system keeps, and its identity (the inode, or on Windows the file index: a file replaced
// by a rename gets a new one).
inline std::string fileStateOf(const std::filesystem::path& path)
{
#ifdef _WIN32
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file != INVALID_HANDLE_VALUE) {
        ::GetFileInformationByHandle(file, &info);
        ::CloseHandle(file);
    }
    const auto join = [](DWORD high, DWORD low) {
        return std::to_string((static_cast<unsigned long long>(high) << 32) | low);
    };
    return "size " + join(info.nFileSizeHigh, info.nFileSizeLow) + " modified " +
           join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) +
           " index " + join(info.nFileIndexHigh, info.nFileIndexLow);
#else
    struct stat status
    {};
    ::lstat(path.c_str(), &status);
    return "size " + std::to_string(status.st_size) + " modified " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) +
           " inode " + std::to_string(status.st_ino);
#endif
}

// Every file under root with its state, one line each, sorted. Two listings compare equal only
// when nothing under root was written, created or removed.
inline std::vector<std::string> fileStatesOf(const std::filesystem::path& root)
{
    std::vector<std::string> states;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        states.push_back(entry.path().lexically_relative(root).string() + " " +
                         fileStateOf(entry.path()));
    std::sort(states.begin(), states.end());
    return states;
}

} // namespace testing_support
