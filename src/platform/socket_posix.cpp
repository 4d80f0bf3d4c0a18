/*
 * Gives POSIX systems the socket, resolver and TCP calls that the Windows Sockets build also
 * provides, and turns every errno and getaddrinfo result into a Windows Sockets code so callers
 * see one set of codes on both systems. The sockets namespace holds the steps of a non-blocking
 * connect: open, optionally bind, setBlocking(false), startConnect, waitConnects, then
 * connectOutcome on each socket that ended. TcpSocket then reads, writes and waits on the
 * connected descriptor. Calls that a signal can interrupt are restarted, except the single poll in
 * waitConnects, which leaves the restart to its caller.
 */
#include "platform/socket.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "socket_address.h"
#include "socket_system.h"

namespace platform {
namespace {

// Must run right after the failing call, before anything else can overwrite errno.
int lastError()
{
    return socketErrorFromErrno(errno);
}

// Reads an address of a socket with getsockname or getpeername.
int readAddress(int fd, decltype(&::getsockname) query, std::string& address, std::uint16_t& port)
{
    sockaddr_storage storage{};
    // In and out: the call shrinks length to the size of the address it wrote, and addressText
    // reads only that much.
    socklen_t length = sizeof storage;
    if (query(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return lastError();
    address =
        addressText(reinterpret_cast<const sockaddr*>(&storage), static_cast<int>(length), port);
    return 0;
}

// Polls one descriptor, restarting after signals with the time that is left.
int pollOne(int fd, short events, int timeoutMs, short& revents, int& error)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries after signals do not stretch the total wait; with a
    // negative timeout it is unused.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Example: timeoutMs 1000 and a signal after 300 ms give a second poll of about 700 ms; a
        // negative timeoutMs stays negative, which poll treats as no limit.
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd p{fd, events, 0};
        // 0 when the time ran out, 1 when the descriptor has an event; revents tells which.
        const int result = ::poll(&p, 1, wait);
        if (result >= 0) {
            revents = p.revents;
            return result;
        }
        if (errno != EINTR) {
            error = lastError();
            return -1;
        }
    }
}

} // namespace

// Maps errno values to the matching Windows Sockets codes; ENOBUFS and ENOMEM both become
// kNoBufferSpace, EPIPE and ESHUTDOWN both kShutDown, and a value with no case is returned
// unchanged.
int socketErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case EINTR:
        return wsa::kInterrupted;
    case EBADF:
        return wsa::kBadFileNumber;
    case EACCES:
    case EPERM:
        return wsa::kAccessDenied;
    case EFAULT:
        return wsa::kBadAddress;
    case EINVAL:
        return wsa::kInvalidArgument;
    case EMFILE:
    case ENFILE:
        return wsa::kTooManyOpenFiles;
    case EWOULDBLOCK:
        return wsa::kWouldBlock;
    case EINPROGRESS:
        return wsa::kInProgress;
    case EALREADY:
        return wsa::kAlreadyInProgress;
    case ENOTSOCK:
        return wsa::kNotASocket;
    case EDESTADDRREQ:
        return wsa::kDestinationRequired;
    case EMSGSIZE:
        return wsa::kMessageTooLong;
    case EPROTOTYPE:
        return wsa::kProtocolWrongType;
    case ENOPROTOOPT:
        return wsa::kBadProtocolOption;
    case EPROTONOSUPPORT:
        return wsa::kProtocolNotSupported;
    case ESOCKTNOSUPPORT:
        return wsa::kSocketTypeNotSupported;
    case EOPNOTSUPP:
        return wsa::kOperationNotSupported;
    case EPFNOSUPPORT:
        return wsa::kProtocolFamilyNotSupported;
    case EAFNOSUPPORT:
        return wsa::kAddressFamilyNotSupported;
    case EADDRINUSE:
        return wsa::kAddressInUse;
    case EADDRNOTAVAIL:
        return wsa::kAddressNotAvailable;
    case ENETDOWN:
        return wsa::kNetworkDown;
    case ENETUNREACH:
        return wsa::kNetworkUnreachable;
    case ENETRESET:
        return wsa::kNetworkReset;
    case ECONNABORTED:
        return wsa::kConnectionAborted;
    case ECONNRESET:
        return wsa::kConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return wsa::kNoBufferSpace;
    case EISCONN:
        return wsa::kAlreadyConnected;
    case ENOTCONN:
        return wsa::kNotConnected;
    case EPIPE:
    case ESHUTDOWN:
        return wsa::kShutDown;
    case ETOOMANYREFS:
        return wsa::kTooManyReferences;
    case ETIMEDOUT:
        return wsa::kTimedOut;
    case ECONNREFUSED:
        return wsa::kConnectionRefused;
    case ELOOP:
        return wsa::kTooManySymbolicLinks;
    case ENAMETOOLONG:
        return wsa::kNameTooLong;
    case EHOSTDOWN:
        return wsa::kHostDown;
    case EHOSTUNREACH:
        return wsa::kHostUnreachable;
    case ENOTEMPTY:
        return wsa::kNotEmpty;
    default:
        return errnoValue;
    }
}

// EAI_NODATA and EAI_ADDRFAMILY are not defined on every system, hence the guards; any result
// without a case becomes kNoRecovery.
int resolverErrorFromGai(int gaiResult, int errnoValue)
{
    switch (gaiResult) {
    case EAI_NONAME:
        return wsa::kHostNotFound;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return wsa::kNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return wsa::kNoData;
#endif
    case EAI_AGAIN:
        return wsa::kTryAgain;
    case EAI_MEMORY:
        return wsa::kNoBufferSpace;
    case EAI_SYSTEM:
        // EAI_SYSTEM means the cause is in errno, so the caller must pass errno as it was right
        // after getaddrinfo.
        return socketErrorFromErrno(errnoValue);
    default:
        return wsa::kNoRecovery;
    }
}

int resolveHost(const std::string& name, std::vector<std::string>& addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Stream only, so each address comes back once rather than once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0)
        return resolverErrorFromGai(result, errno);
    return takeAddresses(found, addresses);
}

namespace sockets {

int start()
{
    return 0; // nothing to start
}

Handle open(int family, int& error)
{
    // SOCK_CLOEXEC sets close-on-exec in the same call, so no started program can inherit the
    // descriptor between creation and a later fcntl.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        error = lastError();
    return fd < 0 ? kNoHandle : fd;
}

void close(Handle socket)
{
    ::close(static_cast<int>(socket));
}

int bind(Handle socket, const sockaddr* address, int length)
{
    return ::bind(static_cast<int>(socket), address, static_cast<socklen_t>(length)) == 0
               ? 0
               : lastError();
}

int setBlocking(Handle socket, bool blocking)
{
    const int fd = static_cast<int>(socket);
    // Reads the current flags so only O_NONBLOCK changes; a failure of either fcntl returns the
    // errno code.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0)
        return lastError();
    return 0;
}

int startConnect(Handle socket, const sockaddr* address, int length)
{
    // On a non-blocking socket connect normally fails with EINPROGRESS; only a local or very fast
    // peer connects at once.
    if (::connect(static_cast<int>(socket), address, static_cast<socklen_t>(length)) == 0)
        return 0;
    // An interrupted connect goes on in the background, as one in progress does.
    return errno == EINPROGRESS || errno == EINTR ? wsa::kInProgress : lastError();
}

std::vector<std::size_t> waitConnects(const std::vector<Handle>& sockets, int timeoutMs, int& error)
{
    std::vector<pollfd> polled;
    for (const Handle socket : sockets)
        polled.push_back({static_cast<int>(socket), POLLOUT, 0});
    std::vector<std::size_t> ended;
    // Each entry of polled has the same index as in sockets, so the indices returned refer to the
    // caller's vector. A signal returns no indices and leaves error untouched.
    if (::poll(polled.data(), polled.size(), timeoutMs) < 0) {
        if (errno != EINTR)
            error = lastError();
        return ended; // a signal: the caller looks at the time and waits again
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
        // A failed connect shows as POLLERR or POLLHUP rather than POLLOUT, so these end it too;
        // connectOutcome then tells success from failure.
        if (polled[i].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))
            ended.push_back(i);
    }
    return ended;
}

int connectOutcome(Handle socket)
{
    int soError = 0;
    socklen_t length = sizeof soError;
    // SO_ERROR holds the result of the finished connect and reading it clears it, so it is read
    // once per ended connect.
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
        return lastError();
    return soError == 0 ? 0 : socketErrorFromErrno(soError);
}

} // namespace sockets

TcpSocket::~TcpSocket()
{
    close();
}

int TcpSocket::waitReadable(int timeoutMs, int& error)
{
    short revents = 0;
    // Passes on 0 for a timeout and -1 with error set.
    const int ready = pollOne(m_fd, POLLIN, timeoutMs, revents, error);
    if (ready <= 0)
        return ready;
    // POLLNVAL means the descriptor is not open, which poll reports as an event, not as a failure.
    if (revents & POLLNVAL) {
        error = wsa::kNotASocket;
        return -1;
    }
    // A hang-up or a pending error is "readable" too: the receive then reports it.
    return 1;
}

std::int64_t TcpSocket::receive(char* buffer, std::size_t size, int& error)
{
    for (;;) {
        // 0 means the peer shut down its sending side; a signal before any data restarts the call.
        const ssize_t n = ::recv(m_fd, buffer, size, 0);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = lastError();
            return -1;
        }
    }
}

std::int64_t TcpSocket::send(const char* data, std::size_t size, int& error)
{
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone away must give an error code, not end the process.
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        // May be fewer than size; the caller sends the rest.
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = lastError();
            return -1;
        }
    }
}

int TcpSocket::shutdownSend()
{
    // Ends only the sending direction: the peer sees end of data while this side can still
    // receive.
    if (::shutdown(m_fd, SHUT_WR) != 0)
        return lastError();
    return 0;
}

void TcpSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marking the descriptor closed makes a second close, including the one in the destructor,
        // do nothing.
        m_fd = -1;
    }
}

int TcpSocket::localAddress(std::string& address, std::uint16_t& port) const
{
    return readAddress(static_cast<int>(m_fd), ::getsockname, address, port);
}

int TcpSocket::peerAddress(std::string& address, std::uint16_t& port) const
{
    return readAddress(static_cast<int>(m_fd), ::getpeername, address, port);
}

} // namespace platform
