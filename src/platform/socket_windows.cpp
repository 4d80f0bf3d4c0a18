#include "platform/socket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <windows.h>

#include "socket_address.h"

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

int readAddress(SOCKET socket, decltype(&::getsockname) query, std::string& dottedAddress,
                std::uint16_t& port)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (query(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return lastError();
    dottedAddress = toDotted(address.sin_addr);
    port = ntohs(address.sin_port);
    return 0;
}

// select on one socket: readable (or, with connecting, writable or failed). timeoutMs < 0 waits
// without limit. 1, 0 when the time passed, -1 with error set; failed tells a refused connect.
int selectOne(SOCKET socket, bool connecting, int timeoutMs, bool& failed, int& error)
{
    fd_set primary;
    fd_set exceptions;
    FD_ZERO(&primary);
    FD_ZERO(&exceptions);
    FD_SET(socket, &primary);
    FD_SET(socket, &exceptions);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    // The first argument is ignored; a failed connect shows in the exception set, not as
    // writable as on POSIX systems.
    const int result =
        ::select(0, connecting ? nullptr : &primary, connecting ? &primary : nullptr,
                 connecting ? &exceptions : nullptr, timeoutMs < 0 ? nullptr : &limit);
    if (result == SOCKET_ERROR) {
        error = lastError();
        return -1;
    }
    failed = connecting && FD_ISSET(socket, &exceptions);
    return result > 0 ? 1 : 0;
}

int pendingError(SOCKET socket)
{
    int soError = 0;
    int length = sizeof soError;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0)
        return lastError();
    return soError;
}

int setBlocking(SOCKET socket, bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket, FIONBIO, &nonBlocking) == 0 ? 0 : lastError();
}

// Winsock counts in int.
int chunk(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

} // namespace

int resolveIPv4(const std::string& name, std::string& dotted)
{
    if (const int error = startWinsock())
        return error;
    addrinfo hints{};
    hints.ai_family = AF_INET;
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
    return takeFirstIPv4(found, dotted);
}

TcpSocket::~TcpSocket()
{
    close();
}

int TcpSocket::open()
{
    close();
    if (const int error = startWinsock())
        return error;
    // Not inherited: a program this process starts must not hold the connection open.
    const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return lastError();
    m_fd = static_cast<std::intptr_t>(socket);
    return 0;
}

int TcpSocket::bind(const std::string& dottedAddress, std::uint16_t port)
{
    sockaddr_in address;
    if (!toSocketAddress(dottedAddress, port, address))
        return wsa::kAddressNotAvailable;
    if (::bind(socketOf(m_fd), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return lastError();
    return 0;
}

int TcpSocket::connect(const std::string& dottedAddress, std::uint16_t port, int timeoutMs,
                       bool& timedOut)
{
    timedOut = false;
    sockaddr_in address;
    if (!toSocketAddress(dottedAddress, port, address))
        return wsa::kAddressNotAvailable;
    const SOCKET socket = socketOf(m_fd);
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    if (timeoutMs <= 0)
        return ::connect(socket, target, sizeof address) == 0 ? 0 : lastError();

    // A bounded connect: start it without blocking, wait until it is done or has failed.
    if (const int error = setBlocking(socket, false))
        return error;
    int code = 0;
    if (::connect(socket, target, sizeof address) != 0) {
        code = lastError();
        if (code == WSAEWOULDBLOCK) {
            bool failed = false;
            const int ready = selectOne(socket, true, timeoutMs, failed, code);
            if (ready == 0) {
                timedOut = true;
                code = wsa::kTimedOut;
            } else if (ready > 0) {
                code = failed ? pendingError(socket) : 0;
                if (failed && code == 0)
                    code = wsa::kConnectionRefused;
            }
        }
    }
    if (const int error = setBlocking(socket, true); error != 0 && code == 0)
        code = error;
    return code;
}

int TcpSocket::waitReadable(int timeoutMs, int& error)
{
    bool failed = false;
    return selectOne(socketOf(m_fd), false, timeoutMs, failed, error);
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

int TcpSocket::localAddress(std::string& dottedAddress, std::uint16_t& port) const
{
    return readAddress(socketOf(m_fd), ::getsockname, dottedAddress, port);
}

int TcpSocket::peerAddress(std::string& dottedAddress, std::uint16_t& port) const
{
    return readAddress(socketOf(m_fd), ::getpeername, dottedAddress, port);
}

} // namespace platform
