// The servers of a Windows build's tests, which run under Wine: started on the Linux side by the
// server broker (server_broker.py), each for as long as the test holds its connection to it.

#include "support/loopback_servers.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/loopback_listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace testing_support {
namespace {

SOCKET connectToLoopback(std::uint16_t port)
{
    // LoopbackListener starts Windows Sockets for the tests.
    {
        LoopbackListener started(1);
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// A Linux path as Wine shows it: on the drive Z:, which is the Linux root.
std::filesystem::path fromLinuxPath(const std::string& linuxPath)
{
    std::u8string path = u8"Z:";
    path.append(linuxPath.begin(), linuxPath.end());
    return std::filesystem::path(path).make_preferred();
}

std::uint16_t brokerPort()
{
    const char* state = std::getenv("KAVOR_TEST_SERVER_BROKER");
    if (!state || !*state)
        throw std::runtime_error("KAVOR_TEST_SERVER_BROKER names no server broker: run the tests "
                                 "with ctest, whose fixture starts it");
    const std::string port = readTextIfAny(fromLinuxPath(std::string(state) + "/port"));
    if (port.empty())
        throw std::runtime_error("the server broker is not running (" + std::string(state) + ")");
    return static_cast<std::uint16_t>(std::stoi(port));
}

} // namespace

const std::filesystem::path& ServerProcess::runDirectory() const
{
    return m_run;
}

void ServerProcess::startThroughBroker(const std::string& request)
{
    const SOCKET broker = connectToLoopback(brokerPort());
    if (broker == INVALID_SOCKET)
        throw std::runtime_error("cannot reach the server broker");
    const std::string line = request + "\n";
    ::send(broker, line.data(), static_cast<int>(line.size()), 0);
    std::string answer;
    char c = 0;
    while (::recv(broker, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    std::istringstream words(answer);
    std::string status, run;
    int port = 0;
    words >> status >> port >> run;
    if (status != "ok") {
        ::closesocket(broker);
        throw std::runtime_error("the server broker could not start " + request + ": " + answer);
    }
    m_broker = static_cast<std::intptr_t>(broker);
    m_port = static_cast<std::uint16_t>(port);
    m_run = fromLinuxPath(run);
}

ServerProcess::~ServerProcess()
{
    stop();
}

void ServerProcess::stop()
{
    if (m_broker < 0)
        return;
    // The broker stops the server once the connection ends, and says so by closing its side.
    const SOCKET broker = static_cast<SOCKET>(m_broker);
    ::shutdown(broker, SD_SEND);
    char c = 0;
    while (::recv(broker, &c, 1, 0) > 0) {
    }
    ::closesocket(broker);
    m_broker = -1;
}

std::uint16_t freeLoopbackPort()
{
    return LoopbackListener(1).port();
}

NginxServer::NginxServer()
{
    startThroughBroker("nginx");
    m_docroot = runDirectory() / "www";
}

NginxServer::~NginxServer()
{
    stop();
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password,
                     const std::vector<std::uint16_t>& connectPorts)
{
    std::string request = "tinyproxy " + user + " " + password;
    for (const std::uint16_t port : connectPorts)
        request += " " + std::to_string(port);
    startThroughBroker(request);
}

TinyProxy::~TinyProxy()
{
    stop();
}

FaultServer::FaultServer(const std::string& host)
{
    setHost(host);
    startThroughBroker("badserver " + host);
}

FaultServer::~FaultServer()
{
    stop();
}

} // namespace testing_support
