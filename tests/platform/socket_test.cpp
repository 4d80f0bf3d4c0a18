/*
 * Tests the socket layer on loopback: it checks how POSIX errno and getaddrinfo results map onto
 * Windows Sockets codes, host lookup and IPv6 literal checks, and a connected TcpSocket's send,
 * receive, wait and close on both families. Listener and ConnectedSocket supply the far end. The
 * fixture connects and accepts in SetUp, so each parameterized test starts from a live pair of
 * ends. The connect tests then cover refusal, bind failure, timeouts and races across several
 * addresses, and measure the elapsed time with steady_clock against the delays and timeouts they
 * set.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#ifndef _WIN32
#include <netdb.h>
#endif

#include <gtest/gtest.h>

#include "platform/socket.h"
#include "support/loopback_listener.h"
#include "support/wine.h"

using namespace platform;
using testing_support::LoopbackListener;
using testing_support::LoopbackPeer;

namespace {

TEST(SocketErrors, MapOntoWindowsSocketsCodes)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows Sockets give these codes themselves: there is nothing to map";
#else
    // Each pair gives an errno and the Windows Sockets code the layer must report for it. EPIPE
    // and ESHUTDOWN both land on one code, and EIO, which has no counterpart here, must come back
    // unchanged.
    const std::pair<int, int> errnoCases[] = {
        {ECONNREFUSED, 10061},
        {ETIMEDOUT, 10060},
        {ECONNRESET, 10054},
        {ECONNABORTED, 10053},
        {EPIPE, 10058},
        {ESHUTDOWN, 10058},
        {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {EINTR, 10004},
        {EMFILE, 10024},
        {EAGAIN, 10035},
        {EINPROGRESS, 10036},
        {ENOTCONN, 10057},
        {ENOTEMPTY, 10066},
        {EIO, EIO},
    };
    for (const auto& [error, code] : errnoCases)
        EXPECT_EQ(socketErrorFromErrno(error), code) << error;

    // The resolver failures fall in their own range of codes, except EAI_MEMORY, which joins the
    // socket codes.
    const std::pair<int, int> resolverCases[] = {
        {EAI_NONAME, 11001}, {EAI_AGAIN, 11002},  {EAI_FAIL, 11003},
        {EAI_NODATA, 11004}, {EAI_MEMORY, 10055},
    };
    for (const auto& [result, code] : resolverCases)
        EXPECT_EQ(resolverErrorFromGai(result, 0), code) << result;
    // With EAI_SYSTEM the cause is in the second argument, which is mapped as an errno:
    // ECONNREFUSED gives the same 10061 as in the errno table above.
    EXPECT_EQ(resolverErrorFromGai(EAI_SYSTEM, ECONNREFUSED), 10061);
#endif
}

TEST(ResolveHost, LooksUpLocalNamesAndAddressesWithoutTheNetwork)
{
    std::vector<std::string> addresses;
    EXPECT_EQ(resolveHost("localhost", addresses), 0);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(resolveHost("127.0.0.1", addresses), 0);
    // Comparing whole vectors, not searching them, shows that each call replaces what the one
    // before left, such as the localhost results, instead of adding to it. A numeric address also
    // comes back as given.
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(resolveHost("::1", addresses), 0);
    EXPECT_EQ(addresses, std::vector<std::string>{"::1"});
    // An empty label is refused before any query leaves the machine.
    EXPECT_EQ(resolveHost("no..such.host", addresses), 11001);

    // Compressed, IPv4-mapped and link-local forms count as IPv6. Brackets, a trailing colon, two
    // "::", a non-hex digit and IPv4 text do not.
    for (const char* v6 : {"::1", "2001:db8::7", "::ffff:127.0.0.1", "fe80::1"})
        EXPECT_TRUE(isIPv6Address(v6)) << v6;
    for (const char* other : {"", "127.0.0.1", "[::1]", "::1:", "host", "1::2::3", "::g"})
        EXPECT_FALSE(isIPv6Address(other)) << other;
}

using Family = LoopbackListener::Family;

// A listening socket with a queue of one; it accepts only when asked to, so the connections
// after a waiting one get no answer.
class Listener : public LoopbackListener
{
public:
    explicit Listener(Family family = Family::IPv4, std::uint16_t port = 0)
        : LoopbackListener(0, family, port)
    {}
};

// The listener closes when the function returns, so the port it was given is left with nobody
// listening, and connects to it are refused.
std::uint16_t unusedPort()
{
    Listener gone;
    return gone.port();
}

const char* loopbackOf(Family family)
{
    return family == Family::IPv6 ? "::1" : "127.0.0.1";
}

// A socket connected to a listener of either family, with the listener's end of the connection.
class ConnectedSocket : public ::testing::TestWithParam<Family>
{
protected:
    // A fatal assertion in SetUp stops gtest from running the test body, so no test runs without a
    // connection.
    void SetUp() override
    {
        ASSERT_EQ(socket.connect({loopbackOf(GetParam())}, listener.port()).code, 0);
        peer = listener.accept();
        ASSERT_TRUE(peer.isOpen());
    }

    // The listener is declared first, so it is built with the parameter's family and has a port
    // before SetUp connects. The peer holds -1 until SetUp puts the accepted end in its place.
    Listener listener{GetParam()};
    TcpSocket socket;
    LoopbackPeer peer{-1};
};

// The suffixes make the test names end in /IPv4 and /IPv6.
INSTANTIATE_TEST_SUITE_P(Families, ConnectedSocket, ::testing::Values(Family::IPv4, Family::IPv6),
                         [](const auto& info) {
                             return std::string(info.param == Family::IPv6 ? "IPv6" : "IPv4");
                         });

TEST_P(ConnectedSocket, TalksAndSeesTheOrderlyClose)
{
    const std::string loopback = loopbackOf(GetParam());
    std::string address;
    std::uint16_t port = 0;
    // The local port is one the system picks, so only the local address is compared. The peer's
    // address and port must be exactly the listener's.
    EXPECT_EQ(socket.peerAddress(address, port), 0);
    EXPECT_EQ(address + " " + std::to_string(port),
              loopback + " " + std::to_string(listener.port()));
    EXPECT_EQ(socket.localAddress(address, port), 0);
    EXPECT_EQ(address, loopback);

    int error = 0;
    EXPECT_EQ(socket.send("ping", 4, error), 4);
    char buffer[16] = {};
    EXPECT_EQ(peer.receive(buffer, sizeof buffer), 4);
    // With nothing sent yet, a 20 ms wait ends with 0; after "pong" it is 1. After the peer's
    // close, the socket becomes readable and receive gives 0 for the orderly end.
    EXPECT_EQ(socket.waitReadable(20, error), 0);
    ASSERT_EQ(peer.send("pong"), 4);
    EXPECT_EQ(socket.waitReadable(2000, error), 1);
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, error), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");

    peer.close();
    EXPECT_EQ(socket.waitReadable(2000, error), 1);
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, error), 0);
}

TEST_P(ConnectedSocket, ResetPeerGivesCodesNotSignals)
{
    // This closes the peer's end abortively rather than with an orderly close.
    peer.reset();

    int error = 0;
    char buffer[16];
    const std::int64_t received = socket.receive(buffer, sizeof buffer, error);
    // Wine's recv reports a reset as an orderly close (its send does report the reset).
    if (!(testing_support::runningUnderWine() && received == 0)) {
        EXPECT_EQ(received, -1);
        EXPECT_EQ(error, 10054);
    }
    // The peer is gone: sending fails with a code, and the process is still here to see it.
    const std::string data(65536, 'x');
    std::int64_t sent = 0;
    for (int i = 0; i < 10 && sent >= 0; ++i)
        sent = socket.send(data.data(), data.size(), error);
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(error == 10058 || error == 10054) << error;
}

TEST(TcpSocket, RefusedPortsAndBadAddresses)
{
    // Refusal is checked on both paths, with no timeout and with a bounded one. It must come back
    // as the refused code at the Connect step, never as a timeout, and must leave the socket
    // closed.
    for (const int timeoutMs : {0, 1000}) {
        for (const Family family : {Family::IPv4, Family::IPv6}) {
            TcpSocket socket;
            ConnectOptions options;
            options.timeoutMs = timeoutMs;
            const ConnectResult result =
                socket.connect({loopbackOf(family)}, unusedPort(), options);
            EXPECT_EQ(result.code, 10061) << loopbackOf(family);
            EXPECT_EQ(result.failedStep, ConnectStep::Connect);
            EXPECT_FALSE(result.timedOut);
            EXPECT_FALSE(socket.isOpen());
        }
    }
    TcpSocket socket;
    // An address that does not parse and an empty list give the same code.
    EXPECT_EQ(socket.connect({"not an address"}, 80).code, 10049);
    EXPECT_EQ(socket.connect({}, 80).code, 10049);
    Listener listener;
    ConnectOptions bound;
    // With the bind to an IPv4 address, "::1" is passed over and the connect goes through
    // 127.0.0.1.
    bound.boundAddress = "127.0.0.1";
    EXPECT_EQ(socket.connect({"::1", "127.0.0.1"}, listener.port(), bound).code, 0)
        << "only addresses of the bound address's family are tried";
    bound.boundAddress = "no address";
    // An address that cannot be bound fails at the Bind step, before any connect.
    EXPECT_EQ(socket.connect({"127.0.0.1"}, listener.port(), bound).failedStep, ConnectStep::Bind);
}

TEST(TcpSocket, BoundedConnectGivesUpInTime)
{
    Listener listener;
    // Once the queue is full, a further connect gets no answer. Only the 200 ms bound ends it,
    // with timedOut set and the timed-out code.
    ASSERT_TRUE(listener.silence()) << "the listener's queue never filled";
    TcpSocket socket;
    ConnectOptions options;
    options.timeoutMs = 200;
    const ConnectResult result = socket.connect({"127.0.0.1"}, listener.port(), options);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.code, 10060);
}

// Happy Eyeballs: an address that swallows the connect costs the attempt delay, not the
// platform's minutes; one that refuses at once costs nothing; the connect timeout bounds the
// whole race. Both addresses share the port, as the addresses of one host name do.
TEST(TcpSocket, TheNextAddressIsTriedWhenTheOneBeforeIsSilentOrRefuses)
{
    using Clock = std::chrono::steady_clock;
    Listener v4;
    Listener v6silent(Family::IPv6, v4.port());
    ASSERT_TRUE(v6silent.silence()) << "the queue on ::1 never filled";

    TcpSocket socket;
    ConnectOptions options;
    options.attemptDelayMs = 300;
    auto start = Clock::now();
    ASSERT_EQ(socket.connect({"::1", "127.0.0.1"}, v4.port(), options).code, 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    std::string peer;
    std::uint16_t port = 0;
    socket.peerAddress(peer, port);
    EXPECT_EQ(peer, "127.0.0.1");

    // Nothing on ::1 at that port: refused at once, and 127.0.0.1 goes at once, long before
    // an attempt delay this long would let it.
    Listener alone;
    options.attemptDelayMs = 20000;
    start = Clock::now();
    ASSERT_EQ(socket.connect({"::1", "127.0.0.1"}, alone.port(), options).code, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));

    ASSERT_TRUE(v4.silence());
    options.attemptDelayMs = 100;
    options.timeoutMs = 500;
    start = Clock::now();
    const ConnectResult result = socket.connect({"::1", "127.0.0.1"}, v4.port(), options);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.code, 10060);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(socket.isOpen());
}

} // namespace
