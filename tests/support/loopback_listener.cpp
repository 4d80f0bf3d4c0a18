/*
 * Gives tests a listening TCP socket on the loopback address and the connections it accepts, with
 * the same blocking socket calls on POSIX and Windows. Sockets are held as std::intptr_t, with -1
 * for none, and socketOf turns them back into the system's handle type. silence fills the
 * listener's queue with platform::TcpSocket connections kept in m_fillers, so they stay open as
 * long as the listener does.
 */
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
    // The function-local static runs WSAStartup once per process, on the first call. Every later
    // call only checks the stored result.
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
    // Lengths are capped at INT_MAX to fit the int the call takes. With a larger buffer only part
    // is handled, and the returned count says how much.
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
    // l_onoff 1 with l_linger 0 makes the close below drop the connection with a reset instead of
    // an orderly shutdown.
    const linger abort{1, 0};
    ::setsockopt(socketOf(m_socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
    close();
}

LoopbackListener::LoopbackListener(int backlog, Family family, std::uint16_t port)
    : m_family(family)
{
    startSockets();
    const bool v6 = family == Family::IPv6;
    const Socket socket = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
#ifdef _WIN32
    if (socket == INVALID_SOCKET)
#else
    if (socket < 0)
#endif
        throw std::runtime_error("cannot create a socket");
    m_socket = static_cast<std::intptr_t>(socket);
    sockaddr_storage address{};
    Length length = 0;
    if (v6) {
        const int only = 1;
        ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only),
                     sizeof only);
        auto& v6address = reinterpret_cast<sockaddr_in6&>(address);
        v6address.sin6_family = AF_INET6;
        v6address.sin6_port = htons(port);
        // address was zero-initialised, so setting only the last byte to 1 gives ::1.
        v6address.sin6_addr.s6_addr[15] = 1; // ::1
        length = sizeof v6address;
    } else {
        auto& v4address = reinterpret_cast<sockaddr_in&>(address);
        v4address.sin_family = AF_INET;
        v4address.sin_port = htons(port);
        v4address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4address;
    }
    // With port 0 the system picks the port. getsockname reads the chosen port back into address,
    // where m_port is taken from below.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(socket, backlog) != 0) {
        closeSocket(socket);
        throw std::runtime_error(v6 ? "cannot listen on ::1" : "cannot listen on 127.0.0.1");
    }
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                      : reinterpret_cast<sockaddr_in&>(address).sin_port);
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

bool LoopbackListener::silence()
{
    // At most 16 connections are tried. A connect the queue still takes completes quickly; once
    // the queue is full, the connect gets no answer and times out after 200 ms, which is the
    // success this loop looks for.
    for (int i = 0; i < 16; ++i) {
        m_fillers.push_back(std::make_unique<platform::TcpSocket>());
        platform::ConnectOptions options;
        options.timeoutMs = 200;
        const char* address = m_family == Family::IPv6 ? "::1" : "127.0.0.1";
        if (m_fillers.back()->connect({address}, m_port, options).timedOut)
            return true;
    }
    return false;
}

} // namespace testing_support
