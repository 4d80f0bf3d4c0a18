/*
 * Runs a callback in a forked child process and carries its string result back through a pipe. The
 * child writes the result and exits; the parent reads until end of file, then reaps the child with
 * wait4 to get its exit status and peak memory. Exit status kCannotPrepare means a refused set-up
 * and 0 a finished body; any other end is thrown as an error.
 */
#include "support/forked_child.h"

#include <exception>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

constexpr int kCannotPrepare = 77;

void writeAll(int fd, const std::string& text)
{
    // write may take only part of the text, so the loop resumes at sent. On an error or a zero
    // write it gives up, and the parent then sees a shorter result.
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

std::optional<std::string> runInForkedChild(const std::function<bool()>& prepare,
                                            const std::function<std::string()>& body,
                                            long* peakResidentKiB)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("cannot create a pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0) {
        ::close(channel[0]);
        if (!prepare())
            ::_exit(kCannotPrepare);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        } catch (...) {
            result = "exception: (not a std::exception)";
        }
        writeAll(channel[1], result);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    // Reading to end of file before waiting keeps a child with more than a pipe's buffer of output
    // from blocking in write while the parent waits for it. End of file comes only once the
    // child's write end closes, because the parent closed its own copy above.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (peakResidentKiB)
        *peakResidentKiB = usage.ru_maxrss;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotPrepare)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the forked child died");
    return result;
}

} // namespace testing_support
