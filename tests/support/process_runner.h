#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// How a program is started by a test. The arguments are passed as they are, each one argument of
// the program's (UTF-8; on Windows converted to UTF-16 and quoted the way the C runtime splits a
// command line): no shell takes part, so nothing needs quoting.
struct ProcessOptions
{
    std::filesystem::path workingDirectory; // empty: the test's own
    std::vector<std::string> unset;         // variables removed from the program's environment
    std::vector<std::pair<std::string, std::string>> set; // variables set (name, value)
    bool errorsIntoOutput = false;                        // standard error joins standard output
    // Linux: the program runs in a network namespace of its own, where no address at all
    // (loopback included) is reachable. Refused by the system: ProcessResult::isolated is false.
    bool isolateNetwork = false;
    // A program still running then is killed, and the test fails.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(120);
};

struct ProcessResult
{
    int status = -1;          // exit status; kKilledStatus after kill()
    std::string output;       // what it wrote to standard output
    std::string errors;       // what it wrote to standard error
    bool isolated = true;     // false: isolateNetwork was asked for and refused
    long peakResidentKiB = 0; // the program's peak memory (resident set, working set)
};

// A program started as a child of the test, with an empty standard input, its standard output
// and error read by the test as it writes them, and no core dump. Killed if the test lets go of
// it while it runs. One thread per object.
class ChildProcess
{
public:
    // The status of a killed program: 128 + SIGKILL, as a POSIX shell reports it, on both
    // systems (Windows' TerminateProcess is given that exit code).
    static constexpr int kKilledStatus = 128 + 9;

    // program: a path, or on POSIX systems a name to look up in PATH. Throws std::runtime_error
    // when the program cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const ProcessOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the program's output until it holds needle; false when the program ended first or
    // the time limit passed.
    bool waitForOutput(std::string_view needle);
    void kill();
    // Reads everything the program writes, then waits for its end.
    ProcessResult wait();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Starts program and waits for its end.
ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

} // namespace testing_support
