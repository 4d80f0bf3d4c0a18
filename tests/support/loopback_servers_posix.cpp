// The servers as the test's own child processes.

#include "support/loopback_servers.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/socket.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Each start attempt waits at most 10 s. Stopping waits 5 s after the stop signal before it sends
// SIGKILL, and at most 4 start attempts are made.
constexpr auto kStartTimeout = 10s;
constexpr auto kStopTimeout = 5s;
constexpr int kStartAttempts = 4;

} // namespace

bool acceptsConnections(std::uint16_t port, const std::string& host)
{
    platform::TcpSocket socket;
    return socket.connect({host}, port).code == 0;
}

std::string pythonInterpreter()
{
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

int listenOnLoopback(int backlog, std::uint16_t& port)
{
    // SOCK_CLOEXEC keeps this descriptor out of servers spawned later, which would otherwise hold
    // the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("cannot create a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so bind takes a free port and getsockname reads it back. A
    // negative backlog skips listen and leaves the socket only bound.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (backlog >= 0 && ::listen(fd, backlog) != 0)) {
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

const std::filesystem::path& ServerProcess::runDirectory() const
{
    return m_dir.path();
}

std::uint16_t freeLoopbackPort()
{
    std::uint16_t port = 0;
    ::close(listenOnLoopback(-1, port)); // bound, never listening
    return port;
}

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::spawn(const std::vector<std::string>& argv, int stopSignal)
{
    // A running child is stopped first, so one object never holds two servers.
    stop();
    m_stopSignal = stopSignal;
    // Everything the child needs is prepared before fork: after it only async-signal-safe
    // calls are allowed.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string outputPath = (m_dir.path() / "output.log").string();
    // O_APPEND keeps the output of earlier start attempts in the same file, so output() shows all
    // of them. O_CLOEXEC keeps this descriptor out of the program, which gets the file only as its
    // stdout and stderr through dup2.
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0)
        throw std::runtime_error("cannot create " + outputPath);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test process died between fork and prctl, the death signal would never come. The
        // parent then differs from the one recorded before fork, and the child quits with 127
        // instead of running a server that nothing stops.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(output);
    // output is closed in the parent whether or not fork succeeded. A failed fork leaves m_pid at
    // -1, as the stop above left it.
    if (pid < 0)
        throw std::runtime_error("cannot fork for " + argv[0]);
    m_pid = pid;
}

bool ServerProcess::childAlive()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns the pid only once the child has ended, and it reaps the child
    // then. m_pid is reset so that stop never signals a reaped pid.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool ServerProcess::waitUntilListening(std::uint16_t port, std::chrono::milliseconds timeout,
                                       const std::function<bool()>& ready)
{
    // The wait ends early when the child dies, so a server that failed to bind does not cost the
    // whole timeout. up alone cannot tell that case from readiness, hence the second childAlive
    // check.
    const bool up = waitFor(
        [&] { return !childAlive() || (acceptsConnections(port, m_host) && ready()); }, timeout);
    if (up && childAlive())
        return true;
    // Leaves the object without a child, so the next attempt in startWithRetries starts afresh.
    stop();
    return false;
}

void ServerProcess::startWithRetries(const std::string& name, const std::function<bool()>& attempt)
{
    for (int i = 0; i < kStartAttempts; ++i) {
        if (attempt())
            return;
    }
    throw std::runtime_error(name + " did not start; its output:\n" + output());
}

void ServerProcess::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, m_stopSignal);
    int status = 0;
    // waitpid is polled with WNOHANG instead of blocking. A server that ignores the stop signal
    // therefore costs at most 5 s before SIGKILL, which cannot be ignored.
    if (!waitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, kStopTimeout)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

// The base class and its directory are built before this member, so runDirectory is valid here.
NginxServer::NginxServer() : m_docroot(runDirectory() / "www")
{
    const auto& run = runDirectory();
    std::filesystem::create_directories(m_docroot);
    // nginx makes tmp/body and its siblings itself, but not tmp/.
    std::filesystem::create_directories(run / "tmp");
    const std::string tmpl =
        readTextIfAny(std::filesystem::path(KAVOR_TEST_SUPPORT_DIR) / "nginx.conf");

    startWithRetries("nginx", [&] {
        // Both ports are picked anew on each attempt: port for clients, and backend for the
        // @BACKEND_PORT@ placeholder of the configuration.
        const std::uint16_t port = freeLoopbackPort();
        const std::uint16_t backend = freeLoopbackPort();
        std::string config = replaceAll(tmpl, "@NGINX_PORT@", std::to_string(port));
        config = replaceAll(config, "@BACKEND_PORT@", std::to_string(backend));
        config = replaceAll(config, "@DOCROOT@", m_docroot.string());
        // Each attempt rewrites the configuration and removes the old PID file, so a PID file left
        // by a failed attempt cannot pass for readiness.
        std::ofstream(run / "nginx.conf", std::ios::trunc) << config;
        std::filesystem::remove(run / "nginx.pid");
        setPort(port);
        // In the foreground nginx stays this process's child, so it can be awaited; the PID
        // file appears once its ports are bound, which tells it from a stranger on the port.
        spawn({"nginx", "-p", run.string() + "/", "-e", (run / "error.log").string(), "-c",
               (run / "nginx.conf").string(), "-g", "daemon off;"},
              SIGTERM);
        return waitUntilListening(port, kStartTimeout, [&] {
            return !readTextIfAny(run / "nginx.pid").empty() && acceptsConnections(backend);
        });
    });
}

NginxServer::~NginxServer()
{
    stop();
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password,
                     const std::vector<std::uint16_t>& connectPorts)
{
    const auto& run = runDirectory();
    const std::string tmpl =
        readTextIfAny(std::filesystem::path(KAVOR_TEST_SUPPORT_DIR) / "tinyproxy.conf");
    startWithRetries("tinyproxy", [&] {
        const std::uint16_t port = freeLoopbackPort();
        std::string config = replaceAll(tmpl, "@PROXY_PORT@", std::to_string(port));
        config = replaceAll(config, "@PROXY_USER@", user);
        config = replaceAll(config, "@PROXY_PASSWORD@", password);
        config = replaceAll(config, "@RUN_DIR@", run.string());
        // Each allowed port is appended as a ConnectPort line of its own after the filled
        // template.
        for (const std::uint16_t connectPort : connectPorts)
            config += "ConnectPort " + std::to_string(connectPort) + "\n";
        std::ofstream(run / "tinyproxy.conf", std::ios::trunc) << config;
        setPort(port);
        spawn({"tinyproxy", "-d", "-c", (run / "tinyproxy.conf").string()}, SIGTERM);
        return waitUntilListening(port, kStartTimeout, [] { return true; });
    });
}

TinyProxy::~TinyProxy()
{
    stop();
}

FaultServer::FaultServer(const std::string& host)
{
    setHost(host);
    const auto& run = runDirectory();
    const std::filesystem::path portFile = run / "port";
    startWithRetries("badserver.py", [&] {
        // The server binds port 0 itself and reports the port it got, so no race is possible.
        std::filesystem::remove(portFile);
        spawn({pythonInterpreter(),
               (std::filesystem::path(KAVOR_TEST_SUPPORT_DIR) / "badserver.py").string(), "--host",
               host, "--port-file", portFile.string(), "--max-seconds", "300"},
              SIGTERM);
        if (!waitFor([&] { return !readTextIfAny(portFile).empty(); }, kStartTimeout))
            return false;
        // std::stoi reads the leading number and ignores the newline after it.
        setPort(static_cast<std::uint16_t>(std::stoi(readTextIfAny(portFile))));
        std::ofstream(run / "badserver.pid") << pid() << "\n";
        // This check still catches a server that wrote its port and then exited before accepting
        // connections.
        return waitUntilListening(port(), kStartTimeout, [] { return true; });
    });
}

FaultServer::~FaultServer()
{
    stop();
}

} // namespace testing_support
