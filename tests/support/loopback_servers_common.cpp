// What the servers' test side is on every system.

#include "support/loopback_servers.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // Polls every 20 ms. The condition is checked before the deadline test, so even a zero timeout
    // checks it once, and a condition that turns true just at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string readTextIfAny(const std::filesystem::path& path)
{
    // When the file cannot be opened, nothing is inserted and the result is the empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so text that to itself contains is not replaced
    // again: replacing "a" by "aa" in "a" gives "aa" and stops.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ServerProcess::url(std::string_view path) const
{
    const std::string host = m_host.find(':') == std::string::npos ? m_host : "[" + m_host + "]";
    return "http://" + host + ":" + std::to_string(m_port) + std::string(path);
}

std::string ServerProcess::output() const
{
    return readTextIfAny(runDirectory() / "output.log");
}

std::string NginxServer::accessLog() const
{
    return readTextIfAny(runDirectory() / "access.log");
}

std::string NginxServer::errorLog() const
{
    return readTextIfAny(runDirectory() / "error.log");
}

bool NginxServer::waitForAccessLog(std::string_view needle, std::chrono::milliseconds timeout) const
{
    return waitFor([&] { return accessLog().find(needle) != std::string::npos; }, timeout);
}

std::string TinyProxy::log() const
{
    return readTextIfAny(runDirectory() / "tinyproxy.log");
}

bool TinyProxy::waitForLog(std::string_view needle, std::chrono::milliseconds timeout) const
{
    return waitFor([&] { return log().find(needle) != std::string::npos; }, timeout);
}

} // namespace testing_support
