// A GET that asks for more than the body: whether the copy the caller holds is current, or the
// rest of a body from a byte on. Driven through the scripted transport, whose record shows what
// the client sent.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/id_http.h"
#include "platform/convert_error.h"
#include "scripted_io_handler.h"

using namespace http;

namespace {

using TEnd = TIdScriptedIOHandler::TEnd;

class GetRequest : public ::testing::Test
{
protected:
    GetRequest()
    {
        client.SetIOHandler(&transport);
        request.URL = "http://host/kvo1.zip";
        request.Body = &body;
    }
    void serve(std::string reply, TEnd end = TEnd::Silence)
    {
        transport.AddConversation({std::move(reply), 7, end, 0});
    }
    const std::string& sent() const { return transport.Sent().at(0); }

    TIdScriptedIOHandler transport; // outlives the client, which closes it when destroyed
    TIdHTTP client;
    TIdStringStream body;
    TIdGetRequest request;
};

const std::string kHead = "GET /kvo1.zip HTTP/1.1\r\nContent-Type: text/html\r\nHost: host\r\n"
                          "Accept: text/html, */*\r\n"
                          "User-Agent: Mozilla/3.0 (compatible; Kavor Updater)\r\n";

// The validators go out exactly as given; a 304 is the answer, without a body whatever length
// it names, and the connection serves the next request at once.
TEST_F(GetRequest, AConditionalRequestTakesA304ForAnAnswer)
{
    serve("HTTP/1.1 304 Not Modified\r\nETag: \"5f2a-3039\"\r\nContent-Length: 12345\r\n\r\n"
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    request.IfNoneMatch = "\"5f2a-3039\"";
    request.IfModifiedSince = "Tue, 15 Nov 1994 08:12:31 GMT";
    bool bodyStarted = false;
    request.OnBodyStart = [&](const TIdGetResult&) { return bodyStarted = true; };

    const TIdGetResult result = client.Get(request);

    EXPECT_EQ(result.Status, 304);
    EXPECT_EQ(result.StatusLine, "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(result.BodyEnd, TIdBodyEnd::NotRead);
    EXPECT_EQ(result.ETag, "\"5f2a-3039\"");
    EXPECT_FALSE(bodyStarted);
    EXPECT_EQ(body.Size(), 0);
    EXPECT_EQ(sent(), kHead + "If-Modified-Since: Tue, 15 Nov 1994 08:12:31 GMT\r\n"
                              "If-None-Match: \"5f2a-3039\"\r\n\r\n");
    std::string next;
    client.GetText("http://host/b", next);
    EXPECT_EQ(next, "ok");
    EXPECT_EQ(transport.Sent().size(), 1u) << "one connection";
    EXPECT_EQ(sent().find("If-None-Match"), sent().rfind("If-None-Match"))
        << "the validators go with their request only";
}

// A range request hears of the answer's head before its first byte, and the rest is appended
// to what the body held; the result names the validators and the range as the server sent them.
TEST_F(GetRequest, ARangeRequestAppendsTheRestAndShowsTheHeadFirst)
{
    serve("HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nLast-Modified: Mon, 01 Jan 2024 "
          "00:00:00 GMT\r\nDate: Tue, 02 Jan 2024 00:00:00 GMT\r\nContent-Range: bytes 5-9/10\r\n"
          "Content-Length: 5\r\n\r\n56789");
    body.Write("01234", 5);
    request.RangeFrom = 5;
    request.IfRange = "\"v1\"";
    std::vector<std::string> events;
    request.OnBodyStart = [&](const TIdGetResult& head) {
        events.push_back("start " + std::to_string(head.Status) + " " +
                         std::to_string(head.ContentRange->First) + "-" +
                         std::to_string(head.ContentRange->Last) + "/" +
                         std::to_string(head.ContentRange->Total) + " held " +
                         std::to_string(body.Size()));
        return true;
    };
    request.OnProgress = [&](std::int64_t received, std::int64_t total) {
        events.push_back(std::to_string(received) + "/" + std::to_string(total));
    };

    const TIdGetResult result = client.Get(request);

    EXPECT_EQ(body.Data(), "0123456789");
    EXPECT_EQ(result.Status, 206);
    EXPECT_EQ(result.BodyEnd, TIdBodyEnd::Complete);
    EXPECT_EQ(result.BodyBytes, 5);
    EXPECT_EQ(result.AnnouncedLength, 5);
    EXPECT_EQ(result.ETag, "\"v1\"");
    EXPECT_EQ(result.LastModified, "Mon, 01 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(result.Date, "Tue, 02 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(result.URL, "http://host:80/kvo1.zip");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "start 206 5-9/10 held 5");
    EXPECT_EQ(events.back(), "5/5");
    EXPECT_EQ(sent(), kHead + "Range: bytes=5-\r\nIf-Range: \"v1\"\r\n\r\n");
}

// What a range request may be answered with besides its range: the whole body (200), a range it
// refuses to give (416, a result with no body), or a range the caller declines before its first
// byte. The connection stays usable wherever the answer's end is known.
TEST_F(GetRequest, OtherAnswersToARangeRequestAreResultsToo)
{
    struct Case
    {
        const char* what;
        std::string reply;
        bool accept;
        int status;
        TIdBodyEnd end;
        std::string body;
        bool connected;
    };
    const Case cases[] = {
        {"the whole body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", true, 200,
         TIdBodyEnd::Complete, "held0123456789", true},
        {"beyond the end",
         "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */3\r\n"
         "Content-Length: 5\r\n\r\nsorry",
         true, 416, TIdBodyEnd::NotRead, "held", true},
        {"declined, short",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-3/4\r\n"
         "Content-Length: 4\r\n\r\nabcd",
         false, 206, TIdBodyEnd::Declined, "held", true},
        {"declined, long",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99999/100000\r\n"
         "Content-Length: 100000\r\n\r\n" +
             std::string(100000, 'x'),
         false, 206, TIdBodyEnd::Declined, "held", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIdScriptedIOHandler transport;
        transport.AddConversation({c.reply, 4096, TEnd::Silence, 0});
        TIdHTTP client;
        client.SetIOHandler(&transport);
        TIdStringStream body;
        body.Write("held", 4);
        TIdGetRequest request;
        request.URL = "http://host/kvo1.zip";
        request.Body = &body;
        request.RangeFrom = 4;
        request.OnBodyStart = [&](const TIdGetResult& head) {
            if (head.Status == 200)
                body.Truncate(4); // the caller would start over here; the test keeps a mark
            return c.accept;
        };
        const TIdGetResult result = client.Get(request);
        EXPECT_EQ(result.Status, c.status);
        EXPECT_EQ(result.BodyEnd, c.end);
        EXPECT_EQ(body.Data(), c.body);
        EXPECT_EQ(client.IsConnected(), c.connected);
    }
}

// Without the question the answers stay failures, as they always were; and a Content-Range
// whose positions are no numbers fails the request as a conversion error.
TEST_F(GetRequest, UnaskedAnswersAndBadRangesFail)
{
    serve("HTTP/1.1 304 Not Modified\r\n\r\n"
          "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n"
          "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes x-9/10\r\nContent-Length: 1\r\n"
          "\r\n9");
    for (const char* status : {"HTTP/1.1 304 Not Modified", "HTTP/1.1 416 Range Not Satisfiable"}) {
        try {
            client.Get(request);
            ADD_FAILURE() << status << " passed";
        } catch (const EIdHTTPProtocolException& e) {
            EXPECT_EQ(e.Message(), status);
        }
    }
    request.RangeFrom = 9;
    EXPECT_THROW(client.Get(request), platform::EConvertError);
}

TEST(IfRangeValidator, OnlyAValidatorThatNamesOneVersionWillDo)
{
    const auto validator = [](std::string etag, std::string lastModified, std::string date) {
        TIdGetResult answer;
        answer.ETag = std::move(etag);
        answer.LastModified = std::move(lastModified);
        answer.Date = std::move(date);
        return IfRangeValidator(answer);
    };
    const std::string modified = "Mon, 01 Jan 2024 00:00:00 GMT";
    EXPECT_EQ(validator("\"strong\"", modified, modified), "\"strong\"");
    // A weak tag never; a date only when the answer came at least a minute after it.
    EXPECT_EQ(validator("W/\"weak\"", modified, "Mon, 01 Jan 2024 00:01:00 GMT"), modified);
    EXPECT_EQ(validator("W/\"weak\"", modified, "Mon, 01 Jan 2024 00:00:59 GMT"), "");
    EXPECT_EQ(validator("", modified, ""), "");
    EXPECT_EQ(validator("", "yesterday", "Mon, 01 Jan 2024 00:01:00 GMT"), "");
    EXPECT_EQ(validator("", "", ""), "");
}

} // namespace
