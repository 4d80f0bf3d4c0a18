/*
 * Ignores argc and argv and splits the wide command line itself, so arguments are taken from
 * UTF-16 text, then converts each one after the program name to 1251 through fromOsPath.
 */
#include "platform/program_arguments.h"

#include <filesystem>

// shellapi.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/os_path.h"

namespace platform {

std::vector<std::string> programArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // A failed split gives no arguments at all.
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(fromOsPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
