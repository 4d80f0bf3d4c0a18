#include "platform/socket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <windows.h>

#include "socket_address.h"
#include "socket_system.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// Windows Sockets 2. Its error codes are the ones the HTTP client reports, so they pass through
// unchanged.
namespace platform {
namespace {

// Windows Sockets started once per process, at the first use of a socket or the resolver, and
// stopped at the process's exit. The start's outcome is kept: a failed start fails every use.
class WinsockSession
{
public:
    WinsockSession()
    {
        WSADATA data{};
        m_error = ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockSession()
    {
        if (m_error == 0)
            ::WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

    int error() const { return m_error; }

private:
    int m_error = 0;
};

// 0, or the code WSAStartup failed with. Thread-safe: the first caller starts the session while
// the others wait for it.
int startWinsock()
{
    static const WinsockSession session;
    return session.error();
}

SOCKET socketOf(std::intptr_t value)
{
    return static_cast<SOCKET>(value);
}

int lastError()
{
    return ::WSAGetLastError();
}

int readAddress(SOCKET socket, decltype(&::getsockname) query, std::string& address,
                std::uint16_t& port)
{
    sockaddr_storage storage{};
    int length = sizeof storage;
    if (query(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return lastError();
    address = addressText(reinterpret_cast<const sockaddr*>(&storage), length, port);
    return 0;
}

// select on one socket until it is readable. timeoutMs < 0 waits without limit. 1, 0 when the
// time passed, -1 with error set.
int selectReadable(SOCKET socket, int timeoutMs, int& error)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    // The first argument is ignored.
    const int result = ::select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit);
    if (result == SOCKET_ERROR) {
        error = lastError();
        return -1;
    }
    return result > 0 ? 1 : 0;
}

// Winsock counts in int.
int chunk(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

} // namespace

int resolveHost(const std::string& name, std::vector<std::string>& addresses)
{
    if (const int error = startWinsock())
        return error;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0) {
        // getaddrinfo's codes are Windows Sockets codes already; the same few survive as on
        // POSIX systems.
        switch (result) {
        case WSAHOST_NOT_FOUND:
        case WSATRY_AGAIN:
        case WSANO_DATA:
            return result;
        case WSA_NOT_ENOUGH_MEMORY:
            return wsa::kNoBufferSpace;
        default:
            return wsa::kNoRecovery;
        }
    }
    return takeAddresses(found, addresses);
}

namespace sockets {

int start()
{
    return startWinsock();
}

Handle open(int family, int& error)
{
    // Not inherited: a program this process starts must not hold the connection open.
    const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        error = lastError();
        return kNoHandle;
    }
    return static_cast<Handle>(socket);
}

void close(Handle socket)
{
    ::closesocket(socketOf(socket));
}

int bind(Handle socket, const sockaddr* address, int length)
{
    return ::bind(socketOf(socket), address, length) == 0 ? 0 : lastError();
}

int setBlocking(Handle socket, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(socketOf(socket), FIONBIO, &nonBlocking) == 0 ? 0 : lastError();
}

int startConnect(Handle socket, const sockaddr* address, int length)
{
    if (::connect(socketOf(socket), address, length) == 0)
        return 0;
    const int error = lastError();
    return error == WSAEWOULDBLOCK ? wsa::kInProgress : error;
}

std::vector<std::size_t> waitConnects(const std::vector<Handle>& sockets, int timeoutMs, int& error)
{
    // A connect that succeeded shows as writable, one that failed in the exception set (not as
    // writable, as on POSIX systems). The first argument of select is ignored.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const Handle socket : sockets) {
        FD_SET(socketOf(socket), &writable);
        FD_SET(socketOf(socket), &failed);
    }
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    std::vector<std::size_t> ended;
    if (::select(0, nullptr, &writable, &failed, timeoutMs < 0 ? nullptr : &limit) ==
        SOCKET_ERROR) {
        error = lastError();
        return ended;
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (FD_ISSET(socketOf(sockets[i]), &writable) || FD_ISSET(socketOf(sockets[i]), &failed))
            ended.push_back(i);
    }
    return ended;
}

int connectOutcome(Handle socket)
{
    int soError = 0;
    int length = sizeof soError;
    if (::getsockopt(socketOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError),
                     &length) != 0)
        return lastError();
    if (soError != 0)
        return soError;
    // A connect in the exception set that left no error behind was refused all the same.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socketOf(socket), &failed);
    timeval now{};
    return ::select(0, nullptr, nullptr, &failed, &now) > 0 ? wsa::kConnectionRefused : 0;
}

} // namespace sockets

TcpSocket::~TcpSocket()
{
    close();
}

int TcpSocket::waitReadable(int timeoutMs, int& error)
{
    return selectReadable(socketOf(m_fd), timeoutMs, error);
}

std::int64_t TcpSocket::receive(char* buffer, std::size_t size, int& error)
{
    const int n = ::recv(socketOf(m_fd), buffer, chunk(size), 0);
    if (n == SOCKET_ERROR) {
        error = lastError();
        return -1;
    }
    return n;
}

std::int64_t TcpSocket::send(const char* data, std::size_t size, int& error)
{
    // Windows raises no signal for a peer that has gone away: the call fails with a code.
    const int n = ::send(socketOf(m_fd), data, chunk(size), 0);
    if (n == SOCKET_ERROR) {
        error = lastError();
        return -1;
    }
    return n;
}

int TcpSocket::shutdownSend()
{
    return ::shutdown(socketOf(m_fd), SD_SEND) == 0 ? 0 : lastError();
}

void TcpSocket::close()
{
    if (m_fd >= 0) {
        ::closesocket(socketOf(m_fd));
        m_fd = -1;
    }
}

int TcpSocket::localAddress(std::string& address, std::uint16_t& port) const
{
    return readAddress(socketOf(m_fd), ::getsockname, address, port);
}

int TcpSocket::peerAddress(std::string& address, std::uint16_t& port) const
{
    return readAddress(socketOf(m_fd), ::getpeername, address, port);
}

} // namespace platform
