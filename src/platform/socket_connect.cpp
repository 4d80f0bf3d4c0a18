/*
 * Implements TcpSocket::connect as a staggered race over address texts: each attempt opens a
 * non-blocking socket, binds it when asked, and starts connecting, and the next address starts
 * after attemptDelayMs, or at once when an attempt fails. Pending sockets are held by Attempts and
 * waited on together through waitConnects, and the first to connect wins. Attempts still pending
 * on any return are closed when Attempts goes out of scope. The winner is made blocking again and
 * kept in m_fd.
 */
#include <algorithm>
#include <chrono>

#include "platform/socket.h"
#include "socket_address.h"
#include "socket_system.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

// The connect race of RFC 8305 ("Happy Eyeballs"): a host with addresses of both families, of
// which the first may be unreachable without saying so (an IPv6 route that swallows packets),
// is reached through the next one after a short delay rather than after the platform's minutes.
namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until when, never below 0, so a passed deadline turns the wait into a poll.
int millisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// The sockets of the attempts still going on, closed with the object unless taken.
class Attempts
{
public:
    ~Attempts()
    {
        for (const sockets::Handle socket : m_sockets)
            sockets::close(socket);
    }
    bool empty() const { return m_sockets.empty(); }
    const std::vector<sockets::Handle>& sockets() const { return m_sockets; }
    void add(sockets::Handle socket) { m_sockets.push_back(socket); }
    // Removes the socket from the list so the destructor no longer closes it; later indexes shift
    // down by one.
    sockets::Handle take(std::size_t index)
    {
        const sockets::Handle socket = m_sockets[index];
        m_sockets.erase(m_sockets.begin() + static_cast<std::ptrdiff_t>(index));
        return socket;
    }

private:
    std::vector<sockets::Handle> m_sockets;
};

} // namespace

ConnectResult TcpSocket::connect(const std::vector<std::string>& addresses, std::uint16_t port,
                                 const ConnectOptions& options)
{
    close();
    if (const int error = sockets::start())
        return {error, ConnectStep::Socket, false};
    sockaddr_storage bound{};
    int boundLength = 0;
    // A bound address is converted once here, and its family then limits which addresses can be
    // tried.
    const bool bindsAddress = !options.boundAddress.empty();
    if (bindsAddress &&
        !toSocketAddress(options.boundAddress, options.boundPort, bound, boundLength))
        return {wsa::kAddressNotAvailable, ConnectStep::Bind, false};

    const bool bounded = options.timeoutMs > 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(bounded ? options.timeoutMs : 0);
    // The error reported when every address fails; with an empty list it stays "address not
    // available".
    ConnectResult last{wsa::kAddressNotAvailable, ConnectStep::Connect, false};
    Attempts attempts;
    std::size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    sockets::Handle winner = sockets::kNoHandle;

    // Starts the attempt for addresses[next]: false when it failed at once.
    const auto start = [&]() {
        const std::string& text = addresses[next++];
        sockaddr_storage address{};
        int length = 0;
        if (!toSocketAddress(text, port, address, length)) {
            last = {wsa::kAddressNotAvailable, ConnectStep::Connect, false};
            return false;
        }
        // Only addresses of the bound address's family are tried; a bound IPv4 address rules out
        // every IPv6 one.
        if (bindsAddress && bound.ss_family != address.ss_family) {
            last = {wsa::kAddressFamilyNotSupported, ConnectStep::Connect, false};
            return false;
        }
        int error = 0;
        const sockets::Handle socket = sockets::open(address.ss_family, error);
        if (socket == sockets::kNoHandle) {
            last = {error, ConnectStep::Socket, false};
            return false;
        }
        sockaddr_storage local = bound;
        int localLength = boundLength;
        // A bound port without an address binds the family's any address with that port.
        if (bindsAddress || options.boundPort != 0) {
            if (!bindsAddress)
                anyAddress(address.ss_family, options.boundPort, local, localLength);
            if (const int code =
                    sockets::bind(socket, reinterpret_cast<const sockaddr*>(&local), localLength)) {
                sockets::close(socket);
                last = {code, ConnectStep::Bind, false};
                return false;
            }
        }
        int code = sockets::setBlocking(socket, false);
        if (code == 0)
            code =
                sockets::startConnect(socket, reinterpret_cast<const sockaddr*>(&address), length);
        if (code == 0) {
            winner = socket;
            return true;
        }
        if (code != wsa::kInProgress) {
            sockets::close(socket);
            last = {code, ConnectStep::Connect, false};
            return false;
        }
        attempts.add(socket);
        // The next address may start only once the delay, counted from this attempt, has passed.
        nextStart = Clock::now() + std::chrono::milliseconds(options.attemptDelayMs);
        return true;
    };

    while (winner == sockets::kNoHandle) {
        if (bounded && Clock::now() >= deadline)
            return {wsa::kTimedOut, ConnectStep::Connect, true};
        // The next address goes when nothing is under way or the delay is over; one that fails
        // at once lets the one after it go at once.
        if (next < addresses.size() && (attempts.empty() || Clock::now() >= nextStart)) {
            // Its result is not needed: success set winner or added an attempt, failure set last,
            // and the loop checks both.
            start();
            continue;
        }
        if (attempts.empty())
            return last; // every address failed
        // Waits until the next start is due, or without limit (-1) when no address is left, and
        // never past the deadline when there is one.
        int waitMs = next < addresses.size() ? millisecondsUntil(nextStart) : -1;
        if (bounded)
            waitMs = waitMs < 0 ? millisecondsUntil(deadline)
                                : std::min(waitMs, millisecondsUntil(deadline));
        int error = 0;
        std::vector<std::size_t> ended = sockets::waitConnects(attempts.sockets(), waitMs, error);
        if (error)
            return {error, ConnectStep::Connect, false};
        // Handling ended sockets in descending index order keeps the lower indexes valid, since
        // take shifts the later ones.
        std::sort(ended.rbegin(), ended.rend());
        for (const std::size_t index : ended) {
            const int outcome = sockets::connectOutcome(attempts.sockets()[index]);
            const sockets::Handle socket = attempts.take(index);
            // Only the first success wins; another socket that connected in the same batch is
            // closed.
            if (outcome == 0 && winner == sockets::kNoHandle) {
                winner = socket;
                continue;
            }
            sockets::close(socket);
            if (outcome != 0) {
                last = {outcome, ConnectStep::Connect, false};
                // A failed attempt lets the next address start without waiting out the delay.
                nextStart = Clock::now();
            }
        }
    }
    // Restores blocking mode on the winner; if that fails, the socket is closed and the error
    // returned.
    if (const int code = sockets::setBlocking(winner, true)) {
        sockets::close(winner);
        return {code, ConnectStep::Connect, false};
    }
    m_fd = winner;
    return {};
}

} // namespace platform
