// kavor-raw-command: runs one Windows command line exactly as given, as Add/Remove Programs runs
// an uninstall string and the Task Scheduler an action, which Wine's own start cannot do: it
// quotes each Unix argument with backslashes, which cmd.exe and an NSIS installer's /D= do not
// read.
//   KAVOR_COMMAND_LINE     the whole command line (the program's quoted path and its arguments)
//   KAVOR_WORKING_DIRECTORY   where it starts (optional; else here)
// Waits for the command and ends with its exit status; 125 when it cannot be started.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace {

std::wstring variable(const wchar_t* name)
{
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

} // namespace

int wmain()
{
    std::wstring commandLine = variable(L"KAVOR_COMMAND_LINE");
    const std::wstring directory = variable(L"KAVOR_WORKING_DIRECTORY");
    if (commandLine.empty()) {
        std::fprintf(stderr, "kavor-raw-command: KAVOR_COMMAND_LINE is not set\n");
        return 125;
    }
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
        std::fprintf(stderr, "kavor-raw-command: cannot start the command (error %lu)\n",
                     ::GetLastError());
        return 125;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
