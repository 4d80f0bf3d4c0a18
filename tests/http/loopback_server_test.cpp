// The client against real servers on 127.0.0.1: nginx, tinyproxy in front of it, and the
// scripted fault server for what real servers will not do on demand.

#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fetch_outcome.h"
#include "http/id_http.h"
#include "platform/convert_error.h"
#include "platform/socket.h"
#include "support/loopback_listener.h"
#include "support/loopback_servers.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/update_site.h"
#include "support/wine.h"

using namespace http;
using namespace testing_support;

namespace {

// Whether the access log shows requests 1, 2, ... count on one and the same connection.
bool servedByOneConnection(const std::string& accessLog, std::size_t count)
{
    // Parses the log into one entry per request, and every entry must belong to the same
    // connection. Example: if the first entry's connection field is "7 n=1", the connection part
    // is "7" and the entries must read "7 n=1", "7 n=2", "7 n=3" in that order.
    const std::vector<AccessLogEntry> entries = accessLogEntries(accessLog);
    // Any extra or missing request fails the check before any entry is compared.
    if (entries.size() != count)
        return false;
    // Takes the text before the first space. If there is no space, find returns npos and substr
    // keeps the whole field.
    const std::string connection = entries[0].connection.substr(0, entries[0].connection.find(' '));
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].connection != connection + " n=" + std::to_string(i + 1))
            return false;
    }
    return true;
}

// Each test gets its own nginx server and client. The constructor puts a.bin and b.txt in the
// docroot before any test body runs.
class Nginx : public ::testing::Test
{
protected:
    Nginx()
    {
        writeFile(server.docroot() / "a.bin", kBinary);
        writeFile(server.docroot() / "b.txt", "plain text\n");
    }

    // Declared before server, so the bytes exist before the constructor body writes them. Tests
    // compare the a.bin answers against this value through delivered.
    const std::string kBinary = randomBytes(300000, 1);
    NginxServer server;
    TIdHTTP client;
};

TEST_F(Nginx, ServesFilesOverOneKeptAliveConnection)
{
    // The third fetch below passes only the bare "a.bin", which must resolve against the host and
    // directory of the previous request.
    EXPECT_TRUE(delivered(fetch(client, server.url("/a.bin")), kBinary));
    EXPECT_EQ(fetch(client, server.url("/b.txt")).text, "plain text\n");
    const Outcome again = fetch(client, "a.bin");
    EXPECT_TRUE(delivered(again, kBinary));
    EXPECT_TRUE(again.connected);
    // The access log can lag behind the answer, so the test waits until a third request on some
    // connection is logged before it inspects the whole log.
    ASSERT_TRUE(server.waitForAccessLog(" n=3 ")) << server.accessLog();
    EXPECT_TRUE(servedByOneConnection(server.accessLog(), 3)) << server.accessLog();
}

TEST_F(Nginx, SendsTheRequestHeadExactly)
{
    const std::string head = fetch(client, server.url("/headers")).text;
    // Compares the head byte for byte, so header order, the port in Host and the CRLF line endings
    // all matter.
    EXPECT_EQ(head, "GET /headers HTTP/1.1\r\nContent-Type: text/html\r\nHost: 127.0.0.1:" +
                        std::to_string(server.port()) +
                        "\r\nAccept: text/html, */*\r\n"
                        "User-Agent: Mozilla/3.0 (compatible; Kavor Updater)\r\n\r\n");
}

TEST_F(Nginx, ErrorAnswersRaiseWithTheirStatusLine)
{
    // A 404 must raise, not return. what() gives the bare status line, ReplyErrorCode gives the
    // number, and ErrorMessage only needs to contain the status text.
    try {
        std::string text;
        client.GetText(server.url("/missing.zip"), text);
        FAIL() << "no exception";
    } catch (const EIdHTTPProtocolException& e) {
        EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(e.ReplyErrorCode(), 404);
        EXPECT_NE(e.ErrorMessage().find("404 Not Found"), std::string::npos);
    }
    // The client reads the 404 body, so the kept-alive connection stays usable for the requests
    // below.
    EXPECT_TRUE(client.IsConnected());

    // A 302 is not followed; it surfaces as the same protocol exception, with the status line as
    // its message.
    const Outcome redirect = fetch(client, server.url("/redirect"));
    EXPECT_EQ(redirect.error, "EIdHTTPProtocolException");
    EXPECT_EQ(redirect.message, "HTTP/1.1 302 Moved Temporarily");

    const Outcome failure = fetch(client, server.url("/status/500"));
    EXPECT_EQ(failure.message, "HTTP/1.1 500 Internal Server Error");
    // The error bodies were read, so the same connection served all three.
    ASSERT_TRUE(server.waitForAccessLog("\"GET /status/500 HTTP/1.1\" 500 5 conn="))
        << server.accessLog();
    EXPECT_TRUE(servedByOneConnection(server.accessLog(), 3)) << server.accessLog();
}

// Each answer is framed differently. After the /close/ and /eof/ answers the client must report
// itself disconnected; after the chunked one it stays connected.
TEST_F(Nginx, BodiesByCloseAndByChunks)
{
    const Outcome closing = fetch(client, server.url("/close/b.txt"));
    EXPECT_EQ(closing.text, "plain text\n");
    EXPECT_FALSE(closing.connected);

    const Outcome chunked = fetch(client, server.url("/chunked/a.bin"));
    EXPECT_TRUE(delivered(chunked, kBinary));
    EXPECT_TRUE(chunked.connected);

    const Outcome untilClose = fetch(client, server.url("/eof/a.bin"));
    EXPECT_TRUE(delivered(untilClose, kBinary));
    EXPECT_FALSE(untilClose.connected);

    // The two chunks must arrive joined into one text.
    const Outcome streamed = fetch(client, server.url("/stream"));
    EXPECT_EQ(streamed.text, "first chunk\nsecond chunk\n");
}

TEST_F(Nginx, SendsStoredCookiesBack)
{
    // The cookie from this answer must be stored and sent with the next request. The access log
    // records it as cookie="...".
    EXPECT_EQ(fetch(client, server.url("/set-cookie")).text, "cookie set\n");
    fetch(client, server.url("/b.txt"));
    // Waits for the b.txt entry so that the cookie search below sees the line for that request.
    EXPECT_TRUE(server.waitForAccessLog("\"GET /b.txt HTTP/1.1\" 200 11 conn="));
    EXPECT_NE(server.accessLog().find("cookie=\"session=abc123\""), std::string::npos)
        << server.accessLog();
}

TEST_F(Nginx, ReportsResolvingAndConnecting)
{
    std::vector<std::string> statuses;
    // Collects every status text in order. The TIdStatus value is ignored, so only the wording is
    // checked.
    client.OnStatus = [&](TIdStatus, const std::string& text) { statuses.push_back(text); };
    EXPECT_EQ(fetch(client, "http://LocalHost:" + std::to_string(server.port()) + "/b.txt").text,
              "plain text\n");
    // A fresh client still reports a disconnect first. The hostname keeps the caller's letter
    // case, while the connect names the resolved address.
    const std::vector<std::string> expected{"Disconnecting.", "Disconnected.",
                                            "Resolving hostname LocalHost.",
                                            "Connecting to 127.0.0.1.", "Connected."};
    EXPECT_EQ(statuses, expected);
}

TEST_F(Nginx, BoundedConnectAndReadTimeout)
{
    // A read limit also bounds the connect, which then runs without blocking.
    client.SetReadTimeout(500);
    EXPECT_EQ(fetch(client, server.url("/b.txt")).text, "plain text\n");
    // /slow stays quiet longer than the 500 ms limit, so the read fails with EIdReadTimeout.
    const Outcome slow = fetch(client, server.url("/slow"));
    EXPECT_EQ(slow.error, "EIdReadTimeout");
    EXPECT_EQ(slow.message, "Read Timeout");
}

// Inherits the nginx server, its files and the client, and routes the client through a tinyproxy
// started with the credentials kavor / s3cret. The Nginx constructor runs first, then the proxy is
// built, then this constructor body.
class Proxy : public Nginx
{
protected:
    Proxy() : proxy("kavor", "s3cret")
    {
        client.ProxyParams().SetProxyServer("127.0.0.1");
        client.ProxyParams().SetProxyPort(proxy.port());
    }

    TinyProxy proxy;
};

TEST_F(Proxy, WithoutCredentialsTheProxyRefuses)
{
    // A password alone, with basic authentication left off, sends no credentials.
    client.ProxyParams().SetProxyPassword("unused");
    const Outcome refused = fetch(client, server.url("/b.txt"));
    EXPECT_EQ(refused.error, "EIdHTTPProtocolException");
    EXPECT_EQ(refused.message, "HTTP/1.0 407 Proxy Authentication Required");
    // After the 407 the client's proxy password reads empty, so the test checks that the client
    // cleared it.
    EXPECT_EQ(client.ProxyParams().ProxyPassword(), "");
}

TEST_F(Proxy, WithCredentialsFilesArriveThroughIt)
{
    // With basic authentication on, each request carries Proxy-Authorization.
    client.ProxyParams().SetBasicAuthentication(true);
    client.ProxyParams().SetProxyUsername("kavor");
    client.ProxyParams().SetProxyPassword("s3cret");
    // The proxy closes its client connection after every answer; the client notices and
    // connects again.
    EXPECT_TRUE(delivered(fetch(client, server.url("/a.bin")), kBinary));
    EXPECT_EQ(fetch(client, server.url("/b.txt")).text, "plain text\n");
    // The relative "a.bin" again resolves against the last URL, which is why the proxy log counts
    // two a.bin requests.
    EXPECT_TRUE(delivered(fetch(client, "a.bin"), kBinary));
    // Through a proxy the request line names the absolute URL, including the server's port.
    const std::string absolute = "GET http://127.0.0.1:" + std::to_string(server.port());
    // Waits until the log shows the b.txt line, then counts the a.bin lines.
    ASSERT_TRUE(proxy.waitForLog(absolute + "/b.txt HTTP/1.1")) << proxy.log();
    EXPECT_EQ(occurrences(proxy.log(), absolute + "/a.bin HTTP/1.1"), 2u);
}

TEST_F(Proxy, WrongCredentialsAreRefused)
{
    client.ProxyParams().SetBasicAuthentication(true);
    client.ProxyParams().SetProxyUsername("kavor");
    client.ProxyParams().SetProxyPassword("wrong");
    const Outcome refused = fetch(client, server.url("/b.txt"));
    EXPECT_EQ(refused.error, "EIdHTTPProtocolException");
    // This proxy version answers wrong credentials with 401 rather than 407.
    EXPECT_EQ(refused.message.substr(0, 13), "HTTP/1.0 401 ");
}

// Drives the scripted fault server, which misbehaves differently for each path.
class Faults : public ::testing::Test
{
protected:
    FaultServer server;
    TIdHTTP client;
};

// The outcome one fault path must produce. An empty error and message mean no exception was
// raised; text is whatever body was read before the fetch ended.
struct FaultCase
{
    const char* path;
    std::string text;
    std::string error;
    std::string message;
    bool connected;
};

TEST_F(Faults, EachMisdeedHasItsOutcome)
{
    // Some cases end without an error yet disconnected: a short body delimited by close, and a
    // Connection: close answer. For /garbage the message is the first line the server sent.
    // /chunked-overflow reports the client's default body bound of 2147483647 bytes.
    const FaultCase cases[] = {
        {"/ok", "hello", "", "", true},
        {"/close-after-status", "", "EIdConnClosedGracefully", "Connection Closed Gracefully.",
         false},
        {"/empty-reply", "", "EIdConnClosedGracefully", "Connection Closed Gracefully.", false},
        {"/truncated-body", std::string(40, 'x'), "", "", false},
        {"/reset-mid-body", std::string(40, 'r'), "EIdSocketError",
         "Socket Error # 10054\r\nConnection reset by peer.", false},
        {"/cut-headers", "", "EIdException", "Undefined situation", false},
        {"/close-delimited", "read until EOF\n", "", "", false},
        {"/connection-close", "closed", "", "", false},
        {"/lf-only", "abc", "", "", true},
        {"/continue-first", "ok", "", "", true},
        {"/chunked-ext-space", "helloabc", "", "", true},
        {"/chunked-odd", "0123456789abcdefghijklmnopXYABCDEFGHIJ", "", "", true},
        {"/chunked-bad-size", "hello", "EIdException", "Invalid chunk size in response body",
         false},
        {"/chunked-overflow", "", "EIdException", "Response body exceeds 2147483647 bytes", false},
        {"/chunked-truncated", "0123456789", "EIdConnClosedGracefully",
         "Connection Closed Gracefully.", false},
        {"/long-line-lf", "ok", "", "", true},
        {"/long-line-crlf", "", "EIdReadLnMaxLineLengthExceeded", "Max line length exceeded.",
         false},
        {"/garbage", "", "EIdHTTPProtocolException", "SSH-2.0-not-http", false},
        {"/proxy-auth", "", "EIdHTTPProtocolException",
         "HTTP/1.1 407 Proxy Authentication Required", true},
    };
    for (const FaultCase& c : cases) {
        if (runningUnderWine() && std::string_view(c.path) == "/reset-mid-body")
            continue; // Wine's recv reports a reset as an orderly close
        SCOPED_TRACE(c.path);
        // A client per case: a case that leaves the connection open must not feed the next.
        TIdHTTP fresh;
        // Outcome bundles the exception class name, its message, the text read and the connection
        // state after the fetch.
        const Outcome outcome = fetch(fresh, server.url(c.path));
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.connected, c.connected);
    }
}

TEST_F(Faults, LaterRequestsCarryCookieAndChallengeAnswers)
{
    // First the server sets a cookie, then it answers 401. The echoed request that follows must
    // carry both an Authorization header and the cookie.
    EXPECT_EQ(fetch(client, server.url("/set-cookie")).text, "set");
    EXPECT_EQ(fetch(client, server.url("/unauthorized")).message, "HTTP/1.1 401 Unauthorized");
    const std::string head = fetch(client, server.url("/echo-request")).text;
    // Matches only the tail of the head, where Authorization and Cookie come last, in this order.
    EXPECT_NE(head.find("\r\nAuthorization: Basic Og==\r\nCookie: sid=abc123\r\n\r\n"),
              std::string::npos)
        << head;
}

TEST_F(Faults, StaleKeptAliveConnectionIsReplaced)
{
    // The server closes this kept-alive connection after answering. The next fetch must open a new
    // connection rather than fail on the dead one.
    EXPECT_EQ(fetch(client, server.url("/stale-keepalive")).text, "ok");
    // Let the server's close arrive before the next request looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fetch(client, server.url("/ok")).text, "hello");
}

TEST_F(Faults, ErrorBodyThatNeverEndsTimesOut)
{
    // The error answer has no length, so its body would never end. The client drains it under a
    // limit of about two seconds, which the elapsed time must reach.
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = fetch(client, server.url("/not-found-no-length"));
    EXPECT_EQ(outcome.error, "EIdReadTimeout");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    // The client's own read limit is back.
    EXPECT_EQ(client.ReadTimeout(), TIdHTTP::kDefaultReadTimeoutMs);
}

// A server that never stops sending: the body ends at the client's bound instead of in memory
// exhaustion, and the connection goes (what it still carries is no longer an answer).
TEST_F(Faults, EndlessBodiesEndAtTheClientsBound)
{
    // 1 << 20 is 1048576, the number the expected message names.
    constexpr std::int64_t kBound = 1 << 20;
    for (const char* path : {"/endless-body", "/endless-chunked", "/huge-length"}) {
        SCOPED_TRACE(path);
        TIdStringStream body;
        TIdGetRequest request;
        request.URL = server.url(path);
        // The stream lives on the stack of this loop pass; the request only points at it for the
        // duration of Get.
        request.Body = &body;
        request.MaxBodyBytes = kBound;
        try {
            client.Get(request);
            ADD_FAILURE() << "the body went beyond the bound";
        } catch (const EIdException& e) {
            // Catching the base class would also catch subclasses, so the exact class name is
            // checked.
            EXPECT_EQ(std::string(e.ClassName()), "EIdException");
            EXPECT_STREQ(e.what(), "Response body exceeds 1048576 bytes");
        }
        // Whatever was written to the body stream stays within the bound.
        EXPECT_LE(body.Size(), kBound);
        // The rest of the endless answer is still in flight, so the client must drop the
        // connection.
        EXPECT_FALSE(client.IsConnected());
    }
    // The announced length alone is enough to refuse, at the bound the program runs with.
    TIdHTTP unbounded;
    // A default client has the 2147483647 bound. The announced length alone exceeds it, so no body
    // text is read at all.
    const Outcome announced = fetch(unbounded, server.url("/huge-length"));
    EXPECT_EQ(announced.message, "Response body exceeds 2147483647 bytes");
    EXPECT_EQ(announced.text, "");
}

TEST_F(Faults, ProxyRequestLineNamesPort80)
{
    // The fault server stands in for a proxy; the host is never looked up.
    client.ProxyParams().SetProxyServer("localhost");
    // The fault server port acts as the proxy, so it echoes the request the client would send to a
    // proxy.
    client.ProxyParams().SetProxyPort(server.port());
    client.ProxyParams().SetBasicAuthentication(true);
    client.ProxyParams().SetProxyUsername("user");
    client.ProxyParams().SetProxyPassword("pass");
    const std::string head = fetch(client, "http://update.example/echo-request").text;
    // The request line gains an explicit :80 while Host carries no port. Proxy-Authorization comes
    // last and holds the Basic credentials built from the username and password set above.
    EXPECT_EQ(head, "GET http://update.example:80/echo-request HTTP/1.1\r\n"
                    "Content-Type: text/html\r\nHost: update.example\r\n"
                    "Accept: text/html, */*\r\n"
                    "User-Agent: Mozilla/3.0 (compatible; Kavor Updater)\r\n"
                    "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
}

TEST_F(Faults, SendingToAResetPeerIsAnErrorNotASignal)
{
    // A bare TCP client, so the test controls exactly what is written after the server resets.
    TIdTCPClient raw;
    raw.SetHost("127.0.0.1");
    raw.SetPort(server.port());
    raw.OpenConnection(0);
    raw.WriteText("GET /reset HTTP/1.1\r\n\r\n");
    // Gives the server's reset time to reach this socket before the writes start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    try {
        // Writes up to 100 blocks of 65536 bytes so that some send meets the reset. The test
        // requires an EIdSocketError rather than a process-ending signal.
        for (int i = 0; i < 100; ++i)
            raw.WriteText(std::string(65536, 'x'));
        FAIL() << "sending never failed";
    } catch (const EIdSocketError& e) {
        // Accepts 10054, the reset code from the fault table, or either of the other two codes.
        EXPECT_TRUE(e.Code() == 10053 || e.Code() == 10054 || e.Code() == 10058) << e.what();
    }
    EXPECT_FALSE(raw.IsConnected());
}

// A peer on 127.0.0.1 that takes one connection, reads the request and then says only what the
// test tells it to, when the test tells it to.
class SilentPeer
{
public:
    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(m_listener.port()) + "/file.zip";
    }

    // Waits for the client's connection and reads its request head.
    void acceptRequest()
    {
        // Blocks until the client under test connects, which is why that client runs on another
        // thread.
        m_connection = m_listener.accept();
        std::string head;
        char buffer[1024];
        // Reads until the blank line that ends the head, or until the peer closes or errors. The
        // head itself is discarded.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const std::int64_t n = m_connection.receive(buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Sends exactly these bytes, and nothing afterwards, so the client then waits in silence.
    void say(const std::string& bytes) { m_connection.send(bytes); }

private:
    LoopbackListener m_listener{1};
    LoopbackPeer m_connection{-1};
};

// A server that stops answering fails the request once no byte came for the read limit, at
// whatever point of the answer it went silent; a slow answer whose bytes keep coming does not.
TEST(SilentServer, FailsTheRequestAfterTheReadLimit)
{
    using namespace std::chrono_literals;
    struct Case
    {
        const char* name;
        std::string said; // before the silence
        std::string text;
    };
    const Case cases[] = {
        {"no answer at all", "", ""},
        {"silent inside the header block", "HTTP/1.1 200 OK\r\nContent-Le", ""},
        {"silent inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", "12345"},
    };
    // Each case gets a new peer and client, so no connection carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentPeer peer;
        TIdHTTP client;
        // Confirms the default before lowering the limit to 300 ms, which keeps each case short.
        EXPECT_EQ(client.ReadTimeout(), TIdHTTP::kDefaultReadTimeoutMs);
        client.SetReadTimeout(300);
        // The fetch runs on its own thread because this thread must accept the connection and feed
        // the answer.
        auto outcome = std::async(std::launch::async, [&] { return fetch(client, peer.url()); });
        peer.acceptRequest();
        peer.say(c.said);
        // A 10 s watchdog, so a client that never times out fails the case instead of hanging the
        // run.
        ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready) << "the client waits on";
        const Outcome result = outcome.get();
        EXPECT_EQ(result.error, "EIdReadTimeout");
        EXPECT_EQ(result.message, "Read Timeout");
        // Bytes that arrived before the silence stay in the result, as "12345" does for the body
        // case.
        EXPECT_EQ(result.text, c.text);
        EXPECT_FALSE(result.connected) << "what the server may still send is no answer";
    }
}

TEST_F(Faults, SlowButMovingBodyNeverTimesOut)
{
    // Twenty bytes a tenth of a second apart: two seconds in all, under a limit of half of one.
    client.SetReadTimeout(500);
    EXPECT_TRUE(delivered(fetch(client, server.url("/slow-body")), std::string(20, '.')));
}

TEST(SocketErrors, RefusedAndUnknownHosts)
{
    TIdHTTP client;
    client.ConnectTimeout = 0; // the platform's own limit
    // freeLoopbackPort yields a port with no listener, so the connect is refused. With no limit
    // the plain socket error surfaces.
    const Outcome refused =
        fetch(client, "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/");
    EXPECT_EQ(refused.error, "EIdSocketError");
    EXPECT_EQ(refused.message, "Socket Error # 10061\r\nConnection refused.");
    EXPECT_FALSE(refused.connected);

    // With a limit (the default) the connect is bounded, and its failure is reported as such.
    client.ConnectTimeout = TIdHTTP::kDefaultConnectTimeoutMs;
    // With a limit set, the same refusal arrives as EIdConnectException but keeps the same
    // message.
    const Outcome bounded =
        fetch(client, "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/");
    EXPECT_EQ(bounded.error, "EIdConnectException");
    EXPECT_EQ(bounded.message, "Socket Error # 10061\r\nConnection refused.");

    // The empty label makes the resolver refuse the name before any query leaves the machine.
    const Outcome unknown = fetch(client, "http://no..such.host/");
    EXPECT_EQ(unknown.error, "EIdSocketError");
    EXPECT_EQ(unknown.message, "Socket Error # 11001\r\nHost not found.");

    try {
        std::string text;
        // 70000 does not fit a 16-bit port. The failure must still be an EIdSocketError carrying
        // code 10049.
        client.GetText("http://127.0.0.1:70000/", text);
        FAIL() << "no exception";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.Code(), 10049);
    }
}

TEST(SocketErrors, ConnectThatHangsTimesOut)
{
    // A listener that never accepts and whose queue is full leaves new connects unanswered.
    LoopbackListener listener(0);
    // Fails the test at once if the listener cannot be put into the unanswering state.
    ASSERT_TRUE(listener.silence());
    const std::uint16_t port = listener.port();

    TIdHTTP client;
    // 300 ms keeps the test short. The failure must be the connect timeout, not a socket error.
    client.ConnectTimeout = 300;
    const Outcome outcome = fetch(client, "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(outcome.error, "EIdConnectTimeout");
    EXPECT_EQ(outcome.message, "Connect timed out.");
    EXPECT_FALSE(outcome.connected);
}

TEST(KavorGet, FetchesEachUrlAndReportsEachOutcome)
{
    NginxServer server;
    writeFile(server.docroot() / "one.zip", "first body");
    writeFile(server.docroot() / "two.zip", std::string(100000, 'z'));
    TempDir out;
    // Runs the built program with URL and output-file pairs. It prints one line per URL, in order,
    // giving the byte count and connection state, or the error class and message.
    const ProcessResult result =
        runProcess(KAVOR_GET_PATH, {server.url("/one.zip"), (out.path() / "1").string(),
                                    server.url("/missing"), (out.path() / "2").string(),
                                    server.url("/two.zip"), (out.path() / "3").string(),
                                    server.url("/close/one.zip"), (out.path() / "4").string()});
    // Exit status 1 when at least one URL failed. Here that is the 404 for /missing.
    EXPECT_EQ(result.status, 1); // one URL failed
    std::string output = result.output;
    std::erase(output, '\r'); // the text mode of Windows' C runtime
    EXPECT_EQ(output, "ok 10 connected=1\n"
                             "error EIdHTTPProtocolException HTTP/1.1 404 Not Found\n"
                             "ok 100000 connected=1\n"
                             "ok 10 connected=0\n");
    EXPECT_EQ(readFile(out.path() / "1"), "first body");
    EXPECT_EQ(readFile(out.path() / "3"), std::string(100000, 'z'));
    // A failed URL leaves no output file. The fourth file is not checked; only its output line is.
    EXPECT_FALSE(std::filesystem::exists(out.path() / "2"));
}

} // namespace
