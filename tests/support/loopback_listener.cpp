#include "support/loopback_listener.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testing_support {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
using Length = int;
void closeSocket(Socket socket)
{
    ::closesocket(socket);
}
// The tests start Windows Sockets before the code under test may have done so.
void startSockets()
{
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("cannot start Windows Sockets");
}
#else
using Socket = int;
using Length = socklen_t;
void closeSocket(Socket socket)
{
    ::close(socket);
}
void startSockets() {}
#endif

Socket socketOf(std::intptr_t value)
{
    return static_cast<Socket>(value);
}

int chunk(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

} // namespace

std::int64_t LoopbackPeer::send(std::string_view data)
{
    return ::send(socketOf(m_socket), data.data(), chunk(data.size()), 0);
}

std::int64_t LoopbackPeer::receive(char* buffer, std::size_t size)
{
    return ::recv(socketOf(m_socket), buffer, chunk(size), 0);
}

void LoopbackPeer::close()
{
    if (m_socket >= 0)
        closeSocket(socketOf(m_socket));
    m_socket = -1;
}

void LoopbackPeer::reset()
{
    const linger abort{1, 0};
    ::setsockopt(socketOf(m_socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
    close();
}

LoopbackListener::LoopbackListener(int backlog)
{
    startSockets();
    const Socket socket = ::socket(AF_INET, SOCK_STREAM, 0);
#ifdef _WIN32
    if (socket == INVALID_SOCKET)
#else
    if (socket < 0)
#endif
        throw std::runtime_error("cannot create a socket");
    m_socket = static_cast<std::intptr_t>(socket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(socket, backlog) != 0) {
        closeSocket(socket);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    closeSocket(socketOf(m_socket));
}

LoopbackPeer LoopbackListener::accept()
{
    const Socket peer = ::accept(socketOf(m_socket), nullptr, nullptr);
#ifdef _WIN32
    return LoopbackPeer(peer == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(peer));
#else
    return LoopbackPeer(peer);
#endif
}

} // namespace testing_support
