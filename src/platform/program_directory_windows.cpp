#include "platform/program_directory.h"

#include <filesystem>
#include <string>

#include <windows.h>

#include "platform/os_path.h"

namespace platform {

std::string programDirectory()
{
    // Paths may be up to 32767 characters long; the call cuts a longer name to the buffer.
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (length == 0)
            return ".\\";
        if (length < exe.size()) {
            exe.resize(length);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    // The engine joins names to its own path texts; a long-path prefix is put back by toOsPath
    // where a path needs it.
    if (exe.starts_with(L"\\\\?\\UNC\\"))
        exe = L"\\\\" + exe.substr(8);
    else if (exe.starts_with(L"\\\\?\\"))
        exe = exe.substr(4);
    return fromOsPath(std::filesystem::path(exe).parent_path()) + "\\";
}

} // namespace platform
