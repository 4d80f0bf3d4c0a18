// Both IP families against real servers on 127.0.0.1 and ::1: IPv6 addresses in the brackets of
// URLs and in the proxy setting, and host names whose addresses of both families race as RFC 8305
// has them. The resolver seam stands in for DNS, as the test machine's hosts file names no IPv6
// host.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fetch_outcome.h"
#include "http/id_http.h"
#include "support/loopback_listener.h"
#include "support/loopback_servers.h"

using namespace http;
using testing_support::FaultServer;
using testing_support::fetch;
using testing_support::LoopbackListener;
using testing_support::Outcome;

namespace {

// A resolver that knows one name, with these addresses.
auto resolverOf(std::string name, std::vector<std::string> addresses)
{
    return [name, addresses](const std::string& asked, std::vector<std::string>& found) {
        if (asked != name)
            return 11001;
        found = addresses;
        return 0;
    };
}

TEST(BothFamilies, IPv6AddressesInUrlsAndInTheProxySetting)
{
    FaultServer server("::1");
    TIdHTTP client;
    EXPECT_TRUE(testing_support::delivered(fetch(client, server.url("/ok")), "hello"));
    const std::string port = std::to_string(server.port());
    const Outcome echoed = fetch(client, server.url("/echo-request"));
    EXPECT_NE(echoed.text.find("\r\nHost: [::1]:" + port + "\r\n"), std::string::npos)
        << echoed.text;

    // The fault server stands in for a proxy; the origin's host is never looked up.
    for (const char* proxy : {"::1", "[::1]"}) {
        SCOPED_TRACE(proxy);
        TIdHTTP proxied;
        proxied.ProxyParams().SetProxyServer(proxy);
        proxied.ProxyParams().SetProxyPort(server.port());
        const Outcome viaProxy = fetch(proxied, "http://update.example/echo-request");
        EXPECT_TRUE(viaProxy.text.starts_with("GET http://update.example:80/echo-request HTTP/1.1"))
            << viaProxy.error << " " << viaProxy.message;
        const Outcome toV6 = fetch(proxied, "http://[::1]:8080/echo-request");
        EXPECT_TRUE(toV6.text.starts_with("GET http://[::1]:8080/echo-request HTTP/1.1\r\n"))
            << toV6.text;
    }
}

// A name whose first address swallows the connect is reached through its next one after the
// attempt delay; only the connect timeout bounds the race, and the errors keep their codes.
TEST(BothFamilies, ANameIsReachedThroughWhicheverOfItsAddressesAnswers)
{
    FaultServer v4;
    LoopbackListener silentV6(0, LoopbackListener::Family::IPv6, v4.port());
    ASSERT_TRUE(silentV6.silence()) << "the queue on ::1 never filled";
    const std::string port = std::to_string(v4.port());

    TIdHTTP client;
    client.Resolver = resolverOf("kavor.test", {"::1", "127.0.0.1"});
    const Outcome echoed = fetch(client, "http://kavor.test:" + port + "/echo-request");
    EXPECT_NE(echoed.text.find("\r\nHost: kavor.test:" + port + "\r\n"), std::string::npos)
        << echoed.error << " " << echoed.message;

    TIdHTTP lost;
    lost.Resolver = resolverOf("kavor.test", {"::1", "127.0.0.1"});
    const Outcome unknown = fetch(lost, "http://elsewhere.test/");
    EXPECT_EQ(unknown.error, "EIdSocketError");
    EXPECT_EQ(unknown.message, "Socket Error # 11001\r\nHost not found.");

    const std::uint16_t closed = testing_support::freeLoopbackPort();
    const Outcome refused = fetch(lost, "http://kavor.test:" + std::to_string(closed) + "/");
    EXPECT_EQ(refused.error, "EIdConnectException");
    EXPECT_EQ(refused.message, "Socket Error # 10061\r\nConnection refused.");

    LoopbackListener silentV4(0);
    LoopbackListener silentV6too(0, LoopbackListener::Family::IPv6, silentV4.port());
    ASSERT_TRUE(silentV4.silence() && silentV6too.silence());
    lost.ConnectTimeout = 600;
    const Outcome timedOut =
        fetch(lost, "http://kavor.test:" + std::to_string(silentV4.port()) + "/");
    EXPECT_EQ(timedOut.error, "EIdConnectTimeout");
    EXPECT_EQ(timedOut.message, "Connect timed out.");
}

} // namespace
