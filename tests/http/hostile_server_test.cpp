// The client against a server that means harm, the scripted fault server on 127.0.0.1: bodies of
// any size cost bounded memory, answers dripping a byte at a time end within bounded time, and
// the client serves the next request afterwards.

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "fetch_outcome.h"
#include "http/id_http.h"
#ifndef _WIN32
#include "support/forked_child.h"
#endif
#include "support/loopback_servers.h"

using namespace http;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// One fetch told in a line: "ok BODY" or "CLASS MESSAGE kept=BYTES" (the error body's size), and
// whether the connection stayed open.
std::string describe(TIdHTTP& client, const std::string& url)
{
    std::string line;
    try {
        std::string text;
        client.GetText(url, text);
        line = "ok " + text;
    } catch (const EIdHTTPProtocolException& e) {
        line = std::string(e.ClassName()) + " " + e.what() +
               " kept=" + std::to_string(e.ErrorMessage().size());
    } catch (const EIdException& e) {
        line = std::string(e.ClassName()) + " " + e.what();
    }
    return line + (client.IsConnected() ? " connected" : " closed");
}

struct BodyCase
{
    const char* path;
    bool followRedirects;
    std::string outcome;
};

// A 404 and a 302 whose bodies are 1 GiB, and an error body that never ends: the client keeps
// the first 64 KiB, closes the connection rather than read the rest, and stays far below the
// 64 MiB a silent run may take. Each runs as the update run's client (redirects followed or
// not) in a child process, which then fetches once more.
TEST(HostileServer, ErrorAndRedirectBodiesCostBoundedMemory)
{
#ifdef _WIN32
    GTEST_SKIP() << "the child's peak memory is measured in a forked child, a POSIX one";
#else
    FaultServer server;
    const BodyCase cases[] = {
        {"/not-found-huge", true,
         "EIdHTTPProtocolException HTTP/1.1 404 Not Found kept=65536 closed"},
        {"/redirect-huge", true, "ok hello connected"},
        {"/redirect-huge", false, "EIdHTTPProtocolException HTTP/1.1 302 Found kept=65536 closed"},
        {"/error-endless-chunked", false,
         "EIdHTTPProtocolException HTTP/1.1 500 Internal Server Error kept=65536 closed"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.path);
        long peakKiB = -1;
        const auto report =
            runInForkedChild([] { return true; },
                             [&] {
                                 TIdHTTP client;
                                 client.HandleRedirects = c.followRedirects;
                                 const std::string first = describe(client, server.url(c.path));
                                 return first + "\n" + describe(client, server.url("/ok"));
                             },
                             &peakKiB);
        EXPECT_EQ(report, c.outcome + "\nok hello connected");
        EXPECT_GT(peakKiB, 0);
        EXPECT_LT(peakKiB, 64 * 1024);
    }
#endif
}

// Limits lowered as a test can afford: two seconds for the answer's head (and of silence), and
// 1 KiB in every second for its body. Each is several times what the drips and the steady body
// need either way, so that a loaded machine does not change the outcome.
void lowerLimits(TIdHTTP& client)
{
    client.SetReadTimeout(2000);
    client.BodyPaceWindowMs = 1000;
}

// Each drip keeps every wait short, so only a bound on the whole head, and the body's minimum
// pace, end it. Without them the request runs as long as the server cares to drip.
TEST(HostileServer, DrippingAnswersEndWithinTheirBounds)
{
    FaultServer server;
    struct DripCase
    {
        const char* path;
        std::string outcome;
    };
    const DripCase cases[] = {
        {"/drip-headers", "EIdReadTimeout Read Timeout closed"},
        {"/drip-body", "EIdTransferTooSlow Transfer too slow: fewer than 1024 bytes in 1 s closed"},
    };
    for (const DripCase& c : cases) {
        SCOPED_TRACE(c.path);
        TIdHTTP client;
        lowerLimits(client);
        auto outcome =
            std::async(std::launch::async, [&] { return describe(client, server.url(c.path)); });
        ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready) << "the request goes on";
        EXPECT_EQ(outcome.get(), c.outcome);
        EXPECT_EQ(describe(client, server.url("/ok")), "ok hello connected");
    }
}

// 512 bytes every tenth of a second for 1.6 s: slow, and longer than the window, but never under
// its pace.
TEST(HostileServer, SlowButSteadyBodiesArrive)
{
    FaultServer server;
    TIdHTTP client;
    lowerLimits(client);
    EXPECT_TRUE(delivered(fetch(client, server.url("/steady-body")), std::string(8192, 's')));
}

} // namespace
