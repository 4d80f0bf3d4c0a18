// kavor-file-holder: the second process of the Windows platform tests.
//   kavor-file-holder open FILE MS   holds FILE open for reading and writing, sharing reading
//                                    only, as a scanner or an editor may (nothing can be renamed
//                                    or deleted over it)
//   kavor-file-holder lock DIR MS    holds the run lock of DIR
// Prints "ready" once it holds, then holds for MS milliseconds or until it is killed.

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>

#include <windows.h>

#include "platform/directory_lock.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const std::filesystem::path path(argv[2]);
    HANDLE file = INVALID_HANDLE_VALUE;
    std::unique_ptr<platform::DirectoryLock> lock;
    if (std::wcscmp(argv[1], L"open") == 0) {
        file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
    } else if (std::wcscmp(argv[1], L"lock") == 0) {
        lock = std::make_unique<platform::DirectoryLock>(path);
        if (lock->state() != platform::DirectoryLock::State::Held)
            return 1;
    } else {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return 0;
}
