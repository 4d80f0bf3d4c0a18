/*
 * Starts a program as a child process with standard input from /dev/null and its output and error
 * streams on pipes, then collects them until the child ends or a time limit passes. The
 * constructor forks and sets up the child. State holds the pid, the read ends of the pipes and the
 * growing ProcessResult. Its readSome does one bounded poll-and-read step, and both waitForOutput
 * and wait loop on it. wait drains the pipes, reaps the child with wait4 and fills in status,
 * isolation and peak memory; the destructor kills and reaps a child not yet reaped.
 */
#include "support/process_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// Exit codes the child uses when it cannot get a network namespace, cannot change to the working
// directory, or execvp fails; only kCannotIsolate is read back, in wait.
constexpr int kCannotIsolate = 125;
constexpr int kCannotEnter = 126;
constexpr int kCannotExecute = 127;

} // namespace

struct ChildProcess::State
{
    // Set to -1 by wait once reaped, so the destructor and kill then send no signal.
    pid_t child = -1;
    int out = -1;
    int err = -1; // -1 also when standard error joins the output
    bool isolateNetwork = false;
    // Fixed once at construction: waitForOutput and wait share this one limit rather than getting
    // one each.
    std::chrono::steady_clock::time_point deadline;
    ProcessResult result;

    // One read from whichever stream has something; false once both are at their end or the
    // time limit passed.
    bool readSome()
    {
        if (out < 0 && err < 0)
            return false;
        // Time left in milliseconds: with 1500 ms left, poll waits at most that long, and a
        // deadline already passed skips poll and counts as a time-out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // poll ignores entries with a negative descriptor, so a stream already closed, or err when
        // errors join the output, takes no part.
        pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        // Nothing ready by the deadline: the child is killed and both streams closed, so every
        // later call returns false at once.
        if (left.count() <= 0 || ::poll(streams, 2, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "the program did not end in time";
            ::kill(child, SIGKILL);
            closeStreams();
            return false;
        }
        std::string* const targets[2] = {&result.output, &result.errors};
        int* const fds[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR count as readable so that the end of a stream is read as 0 bytes
            // and closes it.
            if (*fds[i] < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(*fds[i], buffer, sizeof buffer);
            // End of file or a failed read: the descriptor becomes -1 and poll skips it from then
            // on.
            if (got <= 0) {
                ::close(*fds[i]);
                *fds[i] = -1;
            } else {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
        return true;
    }

    void closeStreams()
    {
        for (int* fd : {&out, &err}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const ProcessOptions& options)
    : m_state(std::make_unique<State>())
{
    m_state->isolateNetwork = options.isolateNetwork;
    m_state->deadline = std::chrono::steady_clock::now() + options.timeLimit;
    // Everything the child needs is prepared before fork.
    const std::string path = program.string();
    // argv points into path and arguments, which outlive the fork; its first entry is the program
    // itself and it ends with the null pointer execvp needs.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string directory = options.workingDirectory.string();

    int out[2];
    int err[2] = {-1, -1};
    // O_CLOEXEC keeps the original pipe ends out of the executed program; the dup2 copies onto
    // descriptors 1 and 2 do not carry the flag, so only they survive execvp.
    if (::pipe2(out, O_CLOEXEC) != 0 || (!options.errorsIntoOutput && ::pipe2(err, O_CLOEXEC) != 0))
        throw std::runtime_error("cannot create a pipe");
    m_state->child = ::fork();
    if (m_state->child == 0) {
        // A program that reads input sees end of file at once instead of waiting.
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(options.errorsIntoOutput ? out[1] : err[1], STDERR_FILENO);
        for (const std::string& name : options.unset)
            ::unsetenv(name.c_str());
        for (const auto& [name, value] : options.set)
            ::setenv(name.c_str(), value.c_str(), 1);
        // Core size limit 0, so a crashing program writes no core file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
#ifdef __linux__
        if (options.isolateNetwork && ::unshare(CLONE_NEWNET) != 0)
            ::_exit(kCannotIsolate);
#else
        if (options.isolateNetwork)
            ::_exit(kCannotIsolate);
#endif
        // An empty working directory keeps the test's own.
        if (!directory.empty() && ::chdir(directory.c_str()) != 0)
            ::_exit(kCannotEnter);
        ::execvp(argv[0], argv.data());
        ::_exit(kCannotExecute);
    }
    ::close(out[1]);
    // The parent closes its write ends, so read sees end of file once every process holding the
    // child's copies has exited.
    if (err[1] >= 0)
        ::close(err[1]);
    m_state->out = out[0];
    m_state->err = err[0];
    // Fork failure is checked only after the write ends are closed, so the read ends are all that
    // closeStreams has to release before the throw.
    if (m_state->child < 0) {
        m_state->closeStreams();
        throw std::runtime_error("cannot fork for " + path);
    }
}

ChildProcess::~ChildProcess()
{
    if (m_state->child > 0) {
        ::kill(m_state->child, SIGKILL);
        wait();
    }
}

bool ChildProcess::waitForOutput(std::string_view needle)
{
    // Matches against all output so far, so a needle split across two reads is still found; only
    // standard output is searched, and false means the streams ended or time ran out first.
    while (m_state->result.output.find(needle) == std::string::npos) {
        if (!m_state->readSome())
            return false;
    }
    return true;
}

void ChildProcess::kill()
{
    if (m_state->child > 0)
        ::kill(m_state->child, SIGKILL);
}

ProcessResult ChildProcess::wait()
{
    // Drains both pipes first: a child blocked writing into a full pipe would never exit for
    // wait4.
    while (m_state->readSome()) {
    }
    m_state->closeStreams();
    int status = 0;
    rusage usage{};
    // Retries when a signal interrupts wait4; the rusage it fills gives the child's peak memory.
    while (::wait4(m_state->child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_state->child = -1;
    ProcessResult& result = m_state->result;
    // Exit code as is, or 128 plus the signal number: a SIGKILL after a time-out gives 128 + 9 =
    // 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Not isolated only when isolation was asked for and the status is 125, which a program that
    // itself exits with 125 also produces.
    result.isolated = !(m_state->isolateNetwork && result.status == kCannotIsolate);
    result.peakResidentKiB = usage.ru_maxrss;
    return result;
}

ProcessResult runProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, const ProcessOptions& options)
{
    ChildProcess process(program, arguments, options);
    return process.wait();
}

} // namespace testing_support
