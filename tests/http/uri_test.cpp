#include <gtest/gtest.h>

#include "http/id_exception.h"
#include "http/id_uri.h"
#include "platform/convert_error.h"

using namespace http;

namespace {

TEST(ParseUrl, SplitsEveryField)
{
    struct Case
    {
        const char* text;
        const char* protocol;
        const char* username;
        const char* password;
        const char* host;
        const char* port;
        const char* path;
        const char* document;
        const char* query;
        const char* fragment;
    };
    const Case cases[] = {
        // The six reference examples.
        {"http://host/download/update/", "http", "", "", "host", "", "/download/update/", "", "",
         ""},
        {"http://host:8080/a/b.zip?x=1#f", "http", "", "", "host", "8080", "/a/", "b.zip", "?x=1",
         "f"},
        {"files/b.zip", "", "", "", "", "", "files/", "b.zip", "", ""},
        {"b.zip#f", "", "", "", "", "", "", "b.zip#f", "", ""},
        {"/cgi/get=5", "", "", "", "", "", "/cgi/", "get", "=5", ""},
        {"http://host", "http", "", "", "host", "", "/", "", "", ""},
        // Credentials; an empty user name drops the password as well.
        {"http://user:secret@host:81/a/b", "http", "user", "secret", "host", "81", "/a/", "b", "",
         ""},
        {"http://user@host/", "http", "user", "", "host", "", "/", "", "", ""},
        {"http://:secret@host/x", "http", "", "", "host", "", "/", "x", "", ""},
        // A password may hold "@" and ":"; it is never taken for the host.
        {"http://user:p@s:s@host:81/", "http", "user", "p@s:s", "host", "81", "/", "", "", ""},
        // "=" marks the query when there is no "?"; a "?" wins over an earlier "=".
        {"http://host/cgi/get=5/x", "http", "", "", "host", "", "/cgi/", "get", "=5/x", ""},
        {"http://host/a=1/b?c=2", "http", "", "", "host", "", "/a=1/", "b", "?c=2", ""},
        {"http://host/?", "http", "", "", "host", "", "/", "", "?", ""},
        // Fragments: cut from an absolute document, kept in a relative one without query.
        {"http://host/b.zip#f", "http", "", "", "host", "", "/", "b.zip", "", "f"},
        {"dir/b.zip?q#f", "", "", "", "", "", "dir/", "b.zip", "?q", "f"},
        {"#only", "", "", "", "", "", "", "#only", "", ""},
        // Backslashes are slashes.
        {"dir\\b.zip", "", "", "", "", "", "dir/", "b.zip", "", ""},
        {"http:\\\\host\\a\\b.zip", "http", "", "", "host", "", "/a/", "b.zip", "", ""},
        // Case and raw bytes are kept.
        {"HTTP://HOST/X", "HTTP", "", "", "HOST", "", "/", "X", "", ""},
        {"http://host/a b%20c\xE0.zip", "http", "", "", "host", "", "/", "a b%20c\xE0.zip", "", ""},
        // An IPv6 address in brackets keeps them, and its colons are not the port's.
        {"http://[::1]:8080/page", "http", "", "", "[::1]", "8080", "/", "page", "", ""},
        {"http://u:p@[2001:db8::7]/a/", "http", "u", "p", "[2001:db8::7]", "", "/a/", "", "", ""},
        {"http://[fe80::1%25eth0]:81/", "http", "", "", "[fe80::1%25eth0]", "81", "/", "", "", ""},
        {"http://[::1/x", "http", "", "", "[", ":1", "/", "x", "", ""},
        // Degenerate texts still split.
        {"", "", "", "", "", "", "", "", "", ""},
        {"://", "", "", "", "", "", "/", "", "", ""},
        {"http://", "http", "", "", "", "", "/", "", "", ""},
        {"http://@:/", "http", "", "", "", "", "/", "", "", ""},
    };
    for (const Case& c : cases) {
        TIdURI uri;
        uri.ParseUrl(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uri.protocol, c.protocol);
        EXPECT_EQ(uri.username, c.username);
        EXPECT_EQ(uri.password, c.password);
        EXPECT_EQ(uri.host, c.host);
        EXPECT_EQ(uri.port, c.port);
        EXPECT_EQ(uri.path, c.path);
        EXPECT_EQ(uri.document, c.document);
        EXPECT_EQ(uri.query, c.query);
        EXPECT_EQ(uri.fragment, c.fragment);
    }
}

TEST(HidePassword, ShowsEverythingButThePassword)
{
    struct Case
    {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"http://user:secret@host:81/a/b.zip", "http://user:***@host:81/a/b.zip"},
        {"http://user:p@ss@host/", "http://user:***@host/"},
        {"http://:secret@host/", "http://:***@host/"},
        {"http:\\\\user:secret@host\\a", "http:\\\\user:***@host\\a"},
        {"https://user:secret@host", "https://user:***@host"},
        // Nothing to hide.
        {"http://user@host:81/", "http://user@host:81/"},
        {"http://user:@host/", "http://user:@host/"},
        {"http://host:81/a@b:c", "http://host:81/a@b:c"},
        {"files/b.zip", "files/b.zip"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HidePassword(c.url), c.shown) << c.url;
}

TEST(ParseUrl, ClearsWhatAnEarlierUrlLeft)
{
    TIdURI uri("http://u:p@host:81/a/b?c#d");
    uri.ParseUrl("x");
    EXPECT_EQ(uri.protocol, "");
    EXPECT_EQ(uri.username, "");
    EXPECT_EQ(uri.host, "");
    EXPECT_EQ(uri.port, "");
    EXPECT_EQ(uri.path, "");
    EXPECT_EQ(uri.document, "x");
    EXPECT_EQ(uri.query, "");
    EXPECT_EQ(uri.fragment, "");
}

TEST(ParseUrl, AcceptsEveryByteValue)
{
    // No text may make the parser fail or read outside the text: every single byte, and runs
    // of the delimiters it looks for.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        TIdURI uri;
        uri.ParseUrl(one);
        uri.ParseUrl("http://" + one + "/" + one + "?" + one + "#" + one);
    }
    TIdURI uri;
    uri.ParseUrl(":///@@::?"
                 "?==##\\\\//..");
    SUCCEED();
}

TEST(ComposeAbsolute, LeavesOutCredentialsAndFragment)
{
    EXPECT_EQ(TIdURI("http://u:p@host:8080/a/b.zip?x=1#f").ComposeAbsolute(),
              "http://host:8080/a/b.zip?x=1");
    EXPECT_EQ(TIdURI("http://host").ComposeAbsolute(), "http://host/");

    try {
        TIdURI("files/b.zip").ComposeAbsolute();
        FAIL() << "no exception";
    } catch (const EIdURIException& e) {
        EXPECT_STREQ(e.what(), "Protocol field is empty");
    }
    try {
        TIdURI("http:///a").ComposeAbsolute();
        FAIL() << "no exception";
    } catch (const EIdURIException& e) {
        EXPECT_STREQ(e.what(), "Host field is empty");
    }
}

TEST(MergePath, ResolvesAgainstTheBase)
{
    struct Case
    {
        const char* base;
        const char* path;
        const char* merged;
    };
    const Case cases[] = {
        {"/download/update/", "", "/download/update/"},
        {"/download/update/", "sub/", "/download/update/sub/"},
        {"/download/update/", "../", "/download/"},
        {"/download/update/", "/x/", "/x/"},
        {"/download/update/", "../../../../", "/"},
        {"/download/update", "sub/", "/download/update/sub/"},
        {"/a/b/", "./c/", "/a/b/./c/"},
        {"/a//b/", "c//d/", "/a/b/c/d/"},
        {"/a/b/", "c", "/a/b/c"},
        {"/", "", "/"},
        {"", "", ""},
        {"", "a/", "a/"},
        {"/a/", "..x/", "/x/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIdURI::MergePath(c.base, c.path), c.merged) << c.base << " + " << c.path;
}

// One client's current URL across a sequence of requests.
class ResolveTargetTest : public ::testing::Test
{
protected:
    ResolveTargetTest()
    {
        current.host = "192.168.0.1";
        current.port = "80";
    }
    TIdRequestTarget resolve(const std::string& url)
    {
        return ResolveTarget(current, username, password, url);
    }

    TIdURI current;
    std::string username;
    std::string password;
};

TEST_F(ResolveTargetTest, FollowsASequenceOfRequests)
{
    struct Step
    {
        const char* url;
        const char* target;
        const char* hostHeader;
        const char* port;
    };
    const Step steps[] = {
        // A relative link before any absolute URL goes to the default host.
        {"b.zip", "b.zip", "192.168.0.1", "80"},
        {"http://host/download/update/", "/download/update/", "host", "80"},
        {"b.zip", "/download/update/b.zip", "host", "80"},
        {"../c.zip", "/download/c.zip", "host", "80"},
        {"/root.zip", "/root.zip", "host", "80"},
        {"dir\\d.zip", "/dir/d.zip", "host", "80"},
        {"b.zip#f", "/dir/b.zip#f", "host", "80"},
        {"http://host/b.zip#f", "/b.zip", "host", "80"},
        {"http://host/a b%20c.zip", "/a b%20c.zip", "host", "80"},
        // A port that is not a default one carries over to URLs that name none.
        {"http://host:8080/a/", "/a/", "host:8080", "8080"},
        {"http://other/b", "/b", "other:8080", "8080"},
        {"http://other:80/c", "/c", "other", "80"},
        {"https://other/b", "/b", "other:443", "443"},
        {"http://other/x", "/x", "other", "80"},
        {"HTTP://HOST/X", "/X", "HOST", "80"},
        {"http://host:0080/y", "/y", "host:0080", "0080"},
        {"http://host/z", "/z", "host", "80"},
        {"http://host:abc/", "/", "host:abc", "abc"},
        {"http://host/w", "/w", "host", "80"},
        // An IPv6 host: the Host header carries its brackets, and the port when not 80.
        {"http://[::1]:8080/page", "/page", "[::1]:8080", "8080"},
        {"http://[::1]:80/v6", "/v6", "[::1]", "80"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.url);
        const TIdRequestTarget t = resolve(s.url);
        EXPECT_EQ(t.target, s.target);
        EXPECT_EQ(t.hostHeader, s.hostHeader);
        EXPECT_EQ(current.port, s.port);
    }
    EXPECT_EQ(current.protocol, "http");
}

TEST_F(ResolveTargetTest, ProxyFormAlwaysCarriesThePort)
{
    resolve("http://host/download/update/");
    EXPECT_EQ(current.ComposeAbsolute(), "http://host:80/download/update/");
    resolve("http://[::1]/v6/");
    EXPECT_EQ(current.ComposeAbsolute(), "http://[::1]:80/v6/");
}

TEST_F(ResolveTargetTest, UnknownProtocolWithADefaultedPortIsRefused)
{
    resolve("http://host/a/");
    try {
        resolve("ftp://other/b");
        FAIL() << "no exception";
    } catch (const EIdUnknownProtocol& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // With a port of its own the protocol is not judged.
    EXPECT_EQ(resolve("ftp://other:21/b").hostHeader, "other:21");
}

TEST_F(ResolveTargetTest, CredentialsStayWithTheRequest)
{
    resolve("http://user:pw@host/a");
    EXPECT_EQ(username, "user");
    EXPECT_EQ(password, "pw");
    resolve("http://host/b");
    EXPECT_EQ(current.username, "user");
    EXPECT_EQ(current.password, "pw");
    // A URL with an empty user name leaves the request's credentials alone.
    resolve("http://:other@host/c");
    EXPECT_EQ(current.password, "pw");
}

} // namespace
