/*
 * Wraps one platform TCP socket in a binding that Open replaces and Close shuts. ConnectClient
 * resolves the host, connects with an optional local address, port and timeout, and then records
 * both ends. Readable, Recv and Send pass through to the socket only while Connected, which
 * follows the binding's allocated flag. Recv and Send report failure with -1 and keep a Windows
 * Sockets code for LastError.
 */
#include "id_io_handler_socket.h"

#include "http/id_exception.h"
#include "text_util.h"

namespace http {
namespace {

bool validPort(std::int32_t port)
{
    // The full unsigned 16-bit range is accepted, 0 included; 65536 or -1 fails.
    return port >= 0 && port <= 65535;
}

} // namespace

void TIdIOHandlerSocket::Open()
{
    // An allocated socket is shut before its binding is replaced, so reopening leaves no old
    // socket open.
    if (m_binding && m_binding->allocated)
        Close();
    m_binding = std::make_unique<TIdSocketHandle>();
}

void TIdIOHandlerSocket::Close()
{
    // Clearing allocated first makes Connected false, though the binding object stays until the
    // next Open.
    if (m_binding && m_binding->allocated) {
        m_binding->allocated = false;
        m_binding->socket.shutdownSend();
        m_binding->socket.close();
    }
}

std::vector<std::string> TIdIOHandlerSocket::ResolveHost(const std::string& host,
                                                         const TIdResolver& resolver)
{
    if (equalsIgnoringCase(host, "LOCALHOST"))
        return {"127.0.0.1"};
    if (isDottedIPv4(host))
        return {host};
    if (const std::string literal = ipv6Literal(host); !literal.empty())
        return {literal};
    std::vector<std::string> addresses;
    // A set Resolver replaces the platform lookup; any nonzero code becomes EIdSocketError, while
    // an empty list with code 0 is returned as is.
    const int code = resolver ? resolver(host, addresses) : platform::resolveHost(host, addresses);
    if (code != 0)
        throw EIdSocketError(code);
    return addresses;
}

void TIdIOHandlerSocket::ConnectClient(const std::string& host, std::int32_t port,
                                       const std::string& boundIP, std::int32_t boundPort,
                                       std::int32_t timeoutMs)
{
    if (!m_binding)
        Open();
    TIdSocketHandle& binding = *m_binding;
    // The local port is checked only when a local address or port is asked for.
    if ((!boundIP.empty() || boundPort != 0) && !validPort(boundPort))
        throw EIdSocketError(platform::wsa::kAddressNotAvailable);

    const bool literal = isDottedIPv4(host) || !ipv6Literal(host).empty();
    if (!literal)
        DoStatus(TIdStatus::hsResolving, host);
    const std::vector<std::string> addresses = ResolveHost(host, Resolver);
    DoStatus(TIdStatus::hsConnecting, addresses.empty() ? host : addresses.front());

    // Port 0 and ports beyond 16 bits name no peer; they are refused rather than wrapped.
    if (port == 0 || !validPort(port))
        throw EIdSocketError(platform::wsa::kAddressNotAvailable);
    platform::ConnectOptions options;
    // An IPv6 local address goes in the form ipv6Literal gives; other text goes unchanged.
    options.boundAddress = ipv6Literal(boundIP).empty() ? boundIP : ipv6Literal(boundIP);
    options.boundPort = static_cast<std::uint16_t>(boundPort);
    options.timeoutMs = timeoutMs;
    const platform::ConnectResult result =
        binding.socket.connect(addresses, static_cast<std::uint16_t>(port), options);
    // allocated is true after any step past socket creation, a failed bind or connect included, so
    // a later Close still shuts that socket.
    binding.allocated = result.failedStep != platform::ConnectStep::Socket;
    switch (result.failedStep) {
    case platform::ConnectStep::None:
        break;
    case platform::ConnectStep::Socket:
        throw EIdInvalidSocket();
    case platform::ConnectStep::Bind:
        if (result.code == platform::wsa::kAddressInUse)
            throw EIdCouldNotBindSocket();
        throw EIdSocketError(result.code);
    case platform::ConnectStep::Connect:
        // Without a timeout the raw connect code is thrown; with one, a timeout closes the socket
        // first, and any other failure becomes EIdConnectException with the socket error's
        // message.
        if (timeoutMs <= 0)
            throw EIdSocketError(result.code);
        if (result.timedOut) {
            Close();
            throw EIdConnectTimeout();
        }
        throw EIdConnectException(EIdSocketError(result.code).Message());
    }
    binding.socket.localAddress(binding.ip, binding.port);
    binding.socket.peerAddress(binding.peerIp, binding.peerPort);
}

// Returns -1 without setting LastError when not connected; otherwise the socket wait's result,
// keeping its code only when negative.
int TIdIOHandlerSocket::Readable(std::int32_t timeoutMs)
{
    if (!Connected())
        return -1;
    // Without a limit the receive itself waits, which saves a system call per receive.
    if (timeoutMs < 0)
        return 1;
    int error = 0;
    const int ready = m_binding->socket.waitReadable(timeoutMs, error);
    if (ready < 0)
        m_lastError = error;
    return ready;
}

std::int32_t TIdIOHandlerSocket::Recv(char* buffer, std::int32_t size)
{
    if (!Connected()) {
        m_lastError = platform::wsa::kShutDown;
        return -1;
    }
    int error = 0;
    const auto n = m_binding->socket.receive(buffer, static_cast<std::size_t>(size), error);
    if (n < 0)
        m_lastError = error;
    return static_cast<std::int32_t>(n);
}

std::int32_t TIdIOHandlerSocket::Send(const char* data, std::int32_t size)
{
    if (!Connected()) {
        m_lastError = platform::wsa::kShutDown;
        return -1;
    }
    int error = 0;
    const auto n = m_binding->socket.send(data, static_cast<std::size_t>(size), error);
    if (n < 0)
        m_lastError = error;
    return static_cast<std::int32_t>(n);
}

} // namespace http
