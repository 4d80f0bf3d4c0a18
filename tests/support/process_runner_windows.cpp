/*
 * Starts a program as a child process on Windows, with standard input from NUL and its output and
 * error streams on pipes. A reader thread drains each pipe into a shared ProcessResult. The
 * constructor builds a quoted command line and an environment block with the helpers above, then
 * calls CreateProcessW. State's mutex guards the result and the count of open streams, and its
 * condition variable wakes waitForOutput whenever data or an end of stream arrives. wait waits up
 * to the deadline, terminates on time-out, joins the readers and fills in exit code and peak
 * memory; the destructor terminates and waits for a process still held.
 */
#include "support/process_runner.h"

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <stdexcept>
#include <thread>

// psapi.h needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// Two passes of MultiByteToWideChar: the first, with no buffer, returns the length in wide
// characters; the second converts into a string of exactly that length.
std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          size);
    return text;
}

// One argument as the C runtime's command-line splitting reads it back: in double quotes, with
// the backslashes before a quote (and before the closing one) doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument)
{
    // Arguments with no blank, tab, newline, vertical tab or quote go in bare; an empty one still
    // gets a pair of quotes, so it stays an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        for (; it != argument.end() && *it == L'\\'; ++it)
            ++backslashes;
        if (it == argument.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += *it;
    }
    line += L'"';
}

// Environment names compare without regard to case, character by character after towupper.
bool sameName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// This process's environment with the options' changes, as CreateProcessW takes it.
std::wstring environmentBlock(const ProcessOptions& options)
{
    // Names that are set are dropped too, so a set name replaces any inherited entry instead of
    // appearing twice.
    std::vector<std::wstring> removed;
    for (const std::string& name : options.unset)
        removed.push_back(wide(name));
    for (const auto& [name, value] : options.set)
        removed.push_back(wide(name));
    std::wstring block;
    wchar_t* const strings = ::GetEnvironmentStringsW();
    // Each entry ends with a NUL and the block with one more; the loop stops at that empty entry.
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text = entry;
        // Entries such as "=C:=C:\" name the drives' directories: kept as they are.
        const std::wstring_view name = text.substr(0, text.find(L'=', 1));
        if (std::none_of(removed.begin(), removed.end(),
                         [&](const std::wstring& r) { return sameName(r, name); }))
            block.append(text).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(strings);
    // The set values follow the inherited entries, each as name=value ended by a NUL.
    for (const auto& [name, value] : options.set)
        block.append(wide(name) + L"=" + wide(value)).push_back(L'\0');
    // The extra NUL ends the block, as CreateProcessW expects.
    block.push_back(L'\0');
    return block;
}

} // namespace

struct ChildProcess::State
{
    // Null until CreateProcessW succeeds and again after wait closes it; the destructor, kill and
    // wait all check it.
    HANDLE process = nullptr;
    std::chrono::steady_clock::time_point deadline;
    // Guards result and openStreams, which the reader threads change while the test's thread reads
    // them.
    std::mutex mutex;
    std::condition_variable arrived;
    ProcessResult result;
    // Readers not yet finished; 0 tells waitForOutput that no more output can come.
    int openStreams = 0;
    std::vector<std::thread> readers;

    // Runs on its own thread until ReadFile fails or returns no data, which happens once every
    // write end of the pipe is closed; target selects output or errors.
    void read(HANDLE pipe, std::string ProcessResult::*target)
    {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            const std::lock_guard lock(mutex);
            (result.*target).append(buffer, got);
            arrived.notify_all();
        }
        ::CloseHandle(pipe);
        const std::lock_guard lock(mutex);
        --openStreams;
        arrived.notify_all();
    }

    // Records a test failure and ends the process with kKilledStatus, which closes the child's
    // pipe ends and so lets the readers finish.
    void timedOut()
    {
        ADD_FAILURE() << "the program did not end in time";
        ::TerminateProcess(process, kKilledStatus);
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const ProcessOptions& options)
    : m_state(std::make_unique<State>())
{
    m_state->deadline = std::chrono::steady_clock::now() + options.timeLimit;
    // 125 is the status the POSIX code reports for a refused isolation; with process left null,
    // wait returns this result at once.
    if (options.isolateNetwork) {
        // No network namespaces here: report the refusal without starting anything.
        m_state->result.isolated = false;
        m_state->result.status = 125;
        return;
    }
    // A path in the system's own form; a bare name is looked up as CreateProcessW does.
    const std::filesystem::path located =
        program.has_parent_path() ? std::filesystem::absolute(program).make_preferred() : program;
    std::wstring line;
    appendQuoted(line, located.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }
    std::wstring environment = environmentBlock(options);

    // Every handle made with these attributes is inheritable; the read ends are then excluded, so
    // the child gets only the write ends and NUL.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0) ||
        (!options.errorsIntoOutput && !::CreatePipe(&errRead, &errWrite, &inherited, 0)))
        throw std::runtime_error("cannot create a pipe");
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    if (errRead)
        ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = options.errorsIntoOutput ? outWrite : errWrite;
    PROCESS_INFORMATION info{};
    const std::wstring directory = options.workingDirectory.wstring();
    // bInheritHandles TRUE passes the standard handles on; CREATE_UNICODE_ENVIRONMENT matches the
    // wide block, and an empty directory keeps the test's own.
    const BOOL started = ::CreateProcessW(
        nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
        environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    // The parent's copies are closed whether or not the start worked, so a reader's ReadFile ends
    // once the child's copies go; errWrite is null when errors join the output, and input may be
    // INVALID_HANDLE_VALUE.
    for (HANDLE h : {input, outWrite, errWrite}) {
        if (h && h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
    if (!started) {
        ::CloseHandle(outRead);
        if (errRead)
            ::CloseHandle(errRead);
        throw std::runtime_error("cannot start " + program.string() + ": error " +
                                 std::to_string(::GetLastError()));
    }
    ::CloseHandle(info.hThread);
    m_state->process = info.hProcess;
    // Set before the threads start, so a reader that finishes at once cannot push it below zero.
    m_state->openStreams = errRead ? 2 : 1;
    // The threads keep a raw pointer to State; wait joins them, and the destructor calls wait,
    // before State is destroyed.
    State* state = m_state.get();
    m_state->readers.emplace_back(
        [state, outRead] { state->read(outRead, &ProcessResult::output); });
    if (errRead)
        m_state->readers.emplace_back(
            [state, errRead] { state->read(errRead, &ProcessResult::errors); });
}

ChildProcess::~ChildProcess()
{
    if (m_state->process) {
        ::TerminateProcess(m_state->process, kKilledStatus);
        wait();
    }
}

bool ChildProcess::waitForOutput(std::string_view needle)
{
    std::unique_lock lock(m_state->mutex);
    // wait_until with a predicate returns false only when the deadline passes with the needle
    // still absent and a stream still open.
    const bool found = m_state->arrived.wait_until(lock, m_state->deadline, [&] {
        return m_state->result.output.find(needle) != std::string::npos ||
               m_state->openStreams == 0;
    });
    if (!found)
        m_state->timedOut();
    // Searched again, so the result is false when the streams ended without the needle.
    return m_state->result.output.find(needle) != std::string::npos;
}

void ChildProcess::kill()
{
    if (m_state->process)
        ::TerminateProcess(m_state->process, kKilledStatus);
}

ProcessResult ChildProcess::wait()
{
    if (!m_state->process)
        return m_state->result;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_state->deadline - std::chrono::steady_clock::now());
    // Waits only the time left, clamped to 0 once the deadline has passed; on a time-out the
    // process is terminated and then waited for without limit.
    if (::WaitForSingleObject(m_state->process, static_cast<DWORD>(std::max<long long>(
                                                    left.count(), 0))) != WAIT_OBJECT_0) {
        m_state->timedOut();
        ::WaitForSingleObject(m_state->process, INFINITE);
    }
    // Joined after the process ends, so all the output it wrote is in result before it is
    // returned.
    for (std::thread& reader : m_state->readers)
        reader.join();
    m_state->readers.clear();
    DWORD code = 0;
    ::GetExitCodeProcess(m_state->process, &code);
    PROCESS_MEMORY_COUNTERS memory{};
    // PeakWorkingSetSize is in bytes: 10485760 gives 10240 KiB. If the call fails, the field keeps
    // its previous value.
    if (::GetProcessMemoryInfo(m_state->process, &memory, sizeof memory))
        m_state->result.peakResidentKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    ::CloseHandle(m_state->process);
    m_state->process = nullptr;
    // The raw exit code, with no 128-plus-signal mapping as in the POSIX code.
    m_state->result.status = static_cast<int>(code);
    return m_state->result;
}

ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, const ProcessOptions& options)
{
    ChildProcess process(program, arguments, options);
    return process.wait();
}

} // namespace testing_support
