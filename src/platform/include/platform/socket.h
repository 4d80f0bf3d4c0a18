#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows Sockets error codes. The HTTP client reports socket failures in these codes on every
// platform, so the codes of the platform's own socket interface are mapped onto them here.
namespace wsa {
inline constexpr int kInterrupted = 10004;
inline constexpr int kBadFileNumber = 10009;
inline constexpr int kAccessDenied = 10013;
inline constexpr int kBadAddress = 10014;
inline constexpr int kInvalidArgument = 10022;
inline constexpr int kTooManyOpenFiles = 10024;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kInProgress = 10036;
inline constexpr int kAlreadyInProgress = 10037;
inline constexpr int kNotASocket = 10038;
inline constexpr int kDestinationRequired = 10039;
inline constexpr int kMessageTooLong = 10040;
inline constexpr int kProtocolWrongType = 10041;
inline constexpr int kBadProtocolOption = 10042;
inline constexpr int kProtocolNotSupported = 10043;
inline constexpr int kSocketTypeNotSupported = 10044;
inline constexpr int kOperationNotSupported = 10045;
inline constexpr int kProtocolFamilyNotSupported = 10046;
inline constexpr int kAddressFamilyNotSupported = 10047;
inline constexpr int kAddressInUse = 10048;
inline constexpr int kAddressNotAvailable = 10049;
inline constexpr int kNetworkDown = 10050;
inline constexpr int kNetworkUnreachable = 10051;
inline constexpr int kNetworkReset = 10052;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kNoBufferSpace = 10055;
inline constexpr int kAlreadyConnected = 10056;
inline constexpr int kNotConnected = 10057;
inline constexpr int kShutDown = 10058;
inline constexpr int kTooManyReferences = 10059;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kTooManySymbolicLinks = 10062;
inline constexpr int kNameTooLong = 10063;
inline constexpr int kHostDown = 10064;
inline constexpr int kHostUnreachable = 10065;
inline constexpr int kNotEmpty = 10066;
inline constexpr int kHostNotFound = 11001;
inline constexpr int kTryAgain = 11002;
inline constexpr int kNoRecovery = 11003;
inline constexpr int kNoData = 11004;
} // namespace wsa

#ifndef _WIN32
// The Windows Sockets code for a POSIX errno value. Values without a counterpart come back
// unchanged; they are all far below 10000, so they never pass for a Windows Sockets code.
int socketErrorFromErrno(int errnoValue);

// The Windows Sockets code for a failed getaddrinfo result (errnoValue is consulted for
// EAI_SYSTEM): unknown names give 11001, names without an address 11004, a resolver that cannot
// be reached now 11002, anything else 11003.
int resolverErrorFromGai(int gaiResult, int errnoValue);
#endif // On Windows the socket calls give these codes themselves.

// Looks name up with the platform resolver and gives every address it has, of both families,
// in the resolver's order: IPv4 addresses as four decimal numbers joined by ".", IPv6 ones in
// their text form without brackets (a link-local one with "%" and its zone). Returns 0, or a code
// as resolverErrorFromGai gives. Blocks for as long as the resolver takes. Safe from any thread.
int resolveHost(const std::string& name, std::vector<std::string>& addresses);

// Whether text is an IPv6 address (without brackets), such as "::1" or "2001:db8::7".
bool isIPv6Address(std::string_view text);

// The pause after which the next address is tried while the attempts before it have not
// connected yet: RFC 8305's recommended Connection Attempt Delay.
inline constexpr int kAttemptDelayMs = 250;

// Which step of a connect failed.
enum class ConnectStep
{
    None,
    Socket,  // no socket could be allocated
    Bind,    // the local address or port could not be taken
    Connect, // the peer could not be reached
};

// How a connect went: 0, or the Windows Sockets code of the step that failed; timedOut when the
// connect's time ran out (the code is then 10060).
struct ConnectResult
{
    int code = 0;
    ConnectStep failedStep = ConnectStep::None;
    bool timedOut = false;
};

// Where a connect comes from and how long it may take.
struct ConnectOptions
{
    std::string boundAddress;    // the local address, of either family; empty: any
    std::uint16_t boundPort = 0; // 0: any
    // The whole connect, every address included, is abandoned after this long; <= 0 leaves each
    // attempt to the platform's own limit.
    int timeoutMs = 0;
    int attemptDelayMs = kAttemptDelayMs;
};

// One blocking stream socket of either family, closed with the object. Every operation returns
// 0 or a Windows Sockets code and never throws. Sending to a peer that has gone away gives 10058
// (or 10054) and never raises SIGPIPE. One thread at a time per object.
class TcpSocket
{
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Connects to port at the first of addresses (IPv4 or IPv6, as resolveHost gives them) that
    // accepts, closing a socket held before. The attempts race as RFC 8305 ("Happy Eyeballs")
    // has them: in the given order, each started when the one before has failed or has not
    // connected within attemptDelayMs; the first to connect is kept and the others are closed.
    // With a bound address, only addresses of its family are tried. The code of a failure is
    // that of the attempt that failed last (10049 for a text that is no address, or for no
    // address at all).
    ConnectResult connect(const std::vector<std::string>& addresses, std::uint16_t port,
                          const ConnectOptions& options = {});

    // Waits until a receive would not block (data, the peer's close or an error is pending).
    // timeoutMs < 0 waits without limit. Returns 1 when readable, 0 when the time passed, -1 on
    // failure with error set.
    int waitReadable(int timeoutMs, int& error);

    // Receives up to size bytes: the count, 0 when the peer has closed, or -1 with error set.
    std::int64_t receive(char* buffer, std::size_t size, int& error);

    // Sends up to size bytes: the count sent, or -1 with error set.
    std::int64_t send(const char* data, std::size_t size, int& error);

    // Shuts the sending direction down (the peer reads its end of data).
    int shutdownSend();

    // Closes the socket; nothing when none is open.
    void close();

    // The local and the peer's address (as resolveHost writes them) and port of a connected
    // socket.
    int localAddress(std::string& address, std::uint16_t& port) const;
    int peerAddress(std::string& address, std::uint16_t& port) const;

private:
    std::intptr_t m_fd = -1; // the descriptor, or on Windows the SOCKET
};

} // namespace platform
