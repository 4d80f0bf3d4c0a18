/*
 * Exercises cookie parsing and the cookie store: ParseCookie on the RFC 2109 and RFC 2965 cookie
 * types, then TIdCookieManager as the client drives it, with StoreCookie taking each Set-Cookie
 * value with the host that sent it and CookieHeaderFor building the Cookie header for a later URL.
 * Every store fixture starts empty, so each case sees only the cookies it stored, in the order it
 * stored them. The store's bounds come from TIdCookies constants, so the expected counts follow
 * them. A last exchange runs through TIdHTTP over a scripted transport behind a proxy.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "http/id_cookie.h"
#include "http/id_cookie_manager.h"
#include "http/id_http.h"
#include "http/id_uri.h"
#include "internet_date.h"
#include "platform/convert_error.h"
#include "scripted_io_handler.h"

using namespace http;

namespace {

// Whole seconds since the Unix epoch by the system clock, read before and after a parse so the
// expiry derived from Max-Age can be bracketed.
std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(ParseCookie, ReadsNameValueAndAttributes)
{
    TIdCookieRFC2109 c;
    // The value keeps its inner "=" because only the first one splits name from value, the path
    // loses its quotes, and a max-age that is no number is ignored.
    c.ParseCookie("SID=abc=def; path=\"/dl/\"; Domain=.kavor.ru; secure; Version=1; "
                  "comment=hi; max-age=abc;");
    EXPECT_EQ(c.Name, "SID");
    EXPECT_EQ(c.Value, "abc=def");
    EXPECT_EQ(c.Path, "/dl/");
    EXPECT_EQ(c.Domain, ".kavor.ru");
    EXPECT_TRUE(c.Secure);
    EXPECT_EQ(c.Version, "1");
    EXPECT_EQ(c.Comment, "hi");
    // With max-age unreadable, MaxAge stays -1 and no expiry date is derived, so Expires stays
    // empty.
    EXPECT_EQ(c.MaxAge, -1);
    EXPECT_EQ(c.Expires, "");

    // A later text replaces every attribute; one without "=" gives an empty name.
    c.ParseCookie("  lonely  ");
    EXPECT_EQ(c.Name, "");
    EXPECT_EQ(c.Value, "lonely");
    EXPECT_EQ(c.Path, "");
    EXPECT_EQ(c.Domain, "");
    EXPECT_FALSE(c.Secure);

    // The first attribute of a name wins; the expiry text is kept as sent.
    c.ParseCookie("a=b; PATH=/x/; path=/y/; expires=Sun, 06 Nov 1994 08:49:37 GMT; secure=1");
    // Attribute names match without regard to case, so PATH and path are the same attribute and
    // the later one is dropped.
    EXPECT_EQ(c.Path, "/x/");
    EXPECT_EQ(c.Expires, "Sun, 06 Nov 1994 08:49:37 GMT");
    // Secure counts even when it carries a value.
    EXPECT_TRUE(c.Secure);
}

TEST(ParseCookie, MaxAgeBecomesALocalExpiryDate)
{
    TIdCookieRFC2109 c;
    // The clock may tick during the parse, so the expiry may lie anywhere from before+3600 to
    // after+3600; with before 1000 and after 1001, either 4600 or 4601 passes.
    const std::int64_t before = unixNow();
    c.ParseCookie("a=b; Max-Age=3600");
    const std::int64_t after = unixNow();
    EXPECT_EQ(c.MaxAge, 3600);
    const auto expiry = readInternetDate(c.Expires);
    ASSERT_TRUE(expiry) << c.Expires;
    EXPECT_GE(*expiry, before + 3600);
    EXPECT_LE(*expiry, after + 3600);

    // An expires attribute wins over max-age; a huge max-age still gives a readable date.
    c.ParseCookie("a=b; Max-Age=10; expires=Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(c.Expires, "Sun, 06 Nov 1994 08:49:37 GMT");
    // This max-age does not fit in 64 bits, yet the parse still yields a date that
    // readInternetDate accepts.
    c.ParseCookie("a=b; Max-Age=999999999999999999999");
    EXPECT_TRUE(readInternetDate(c.Expires)) << c.Expires;
}

TEST(ParseCookie, SetCookie2PortListMustBeNumbers)
{
    TIdCookieRFC2965 c;
    c.ParseCookie("a=b; Port=\"80,8080\"; Discard; CommentURL=http://x/");
    EXPECT_EQ(c.Ports, (std::vector<std::int32_t>{80, 8080}));
    EXPECT_TRUE(c.Discard);
    EXPECT_EQ(c.CommentURL, "http://x/");
    // A bare Port attribute gives the list {80}.
    c.ParseCookie("a=b; Port");
    EXPECT_EQ(c.Ports, (std::vector<std::int32_t>{80}));
    try {
        // One bad entry fails the whole parse with EConvertError rather than being skipped.
        c.ParseCookie("a=b; Port=\"80,x1\"");
        FAIL() << "no exception";
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
}

TEST(ParseCookie, SurvivesHostileTexts)
{
    TIdCookieRFC2109 c;
    for (const char* text : {"", ";", ";;;", "=", "==;=;=", "a=b;=", "; path", "a=b; max-age=-",
                             "a=b; max-age=+", "a=b; path=\"", "a=b; expires=", "\"\"\""}) {
        c.ParseCookie(text);
        SCOPED_TRACE(text);
        // Each text may give any cookie, but never one that counts as expired at time 0 while it
        // has no expiry text.
        EXPECT_FALSE(c.IsExpired(0) && c.Expires.empty());
    }
    // All 256 byte values, NUL and bytes above 127 included, go into value and path; the loop
    // passes if no parse throws or crashes.
    for (int b = 0; b < 256; ++b)
        c.ParseCookie(std::string("a=") + static_cast<char>(b) + "; path=" + static_cast<char>(b));
}

// A store fed the way the client feeds it: Set-cookie values from a response of a host, then
// the Cookie header for a URL.
class CookieStoreTest : public ::testing::Test
{
protected:
    // The false selects Set-Cookie rules; RefusesCookiesThatWouldHarmTheRequestOrOtherSites also
    // passes true for Set-Cookie2.
    bool store(const std::string& value, const std::string& host = "www.kavor.ru")
    {
        return manager.StoreCookie(value, false, host);
    }
    std::string headerFor(const std::string& url)
    {
        // The false keeps secure cookies out of the header, as SecureAndEmptyCookiesAreNotSent
        // shows.
        return manager.CookieHeaderFor(TIdURI(url), false);
    }

    TIdCookieManager manager;
};

TEST_F(CookieStoreTest, SendsStoredCookiesBack)
{
    EXPECT_TRUE(store("SID=abc; path=/"));
    EXPECT_EQ(headerFor("http://www.kavor.ru/download/a.zip"), "SID=abc");
    // Hosts match without regard to case.
    EXPECT_EQ(headerFor("http://WWW.KAVOR.RU/"), "SID=abc");
}

TEST_F(CookieStoreTest, CookieWithoutPathIsKeptButNeverSent)
{
    EXPECT_TRUE(store("SID=abc"));
    EXPECT_EQ(manager.CookieCollection().Count(), 1u);
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "");
}

TEST_F(CookieStoreTest, DomainRules)
{
    struct Case
    {
        const char* host;
        const char* domain;
        bool stored;
    };
    // A domain must be the host itself or a parent written with a leading dot; a bare parent, a
    // domain in capitals, a different site, a suffix of an address and any domain for localhost
    // are refused, while spaces around the host are ignored.
    const Case cases[] = {
        {"www.kavor.ru", "www.kavor.ru", true}, {"www.kavor.ru", ".kavor.ru", true},
        {"www.kavor.ru", "kavor.ru", false},    {"www.kavor.ru", "other.ru", false},
        {"www.kavor.ru", ".ru", false},         {"www.kavor.ru", ".KAVOR.RU", false},
        {"www.kavor.ru", "1.2.3.4", false},     {"localhost", "localhost", true},
        {"localhost", ".localhost", false},     {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", ".0.0.1", false},         {"127.0.0.1", "0.0.1", false},
        {" 127.0.0.1 ", "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        TIdCookieManager fresh;
        EXPECT_EQ(fresh.StoreCookie(std::string("a=b; path=/; domain=") + c.domain, false, c.host),
                  c.stored)
            << c.host << " / " << c.domain;
    }
}

// What a server may not do with a cookie: slip control characters into the request the cookie
// goes back in, or set it for a public suffix, where it would reach every site below.
TEST_F(CookieStoreTest, RefusesCookiesThatWouldHarmTheRequestOrOtherSites)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* host;
        bool stored;
    };
    // The NUL case gives its length, 13, so the string keeps the NUL and the x after it. The pair
    // a=v...v counts 2 + 8190 = 8192 bytes and is stored, while 8193 is refused.
    const Case cases[] = {
        {"bare CR in the value", "a=b\rX-Injected: 1; path=/", "www.kavor.ru", false},
        {"LF in the value", "a=b\nc; path=/", "www.kavor.ru", false},
        {"control character in the name", "a\x01=b; path=/", "www.kavor.ru", false},
        {"DEL in the value", "a=b\x7F; path=/", "www.kavor.ru", false},
        {"NUL in an attribute", std::string("a=b; path=/\0x", 13), "www.kavor.ru", false},
        {"tab in the value", "a=b\tc; path=/", "www.kavor.ru", false},
        {"tab between attributes", "a=b;\tpath=/", "www.kavor.ru", true},
        {"a top-level domain", "a=b; path=/; domain=.com", "evil.com", false},
        {"a top-level domain in capitals", "a=b; path=/; domain=.COM", "EVIL.COM", false},
        {"a top-level domain with a final dot", "a=b; path=/; domain=.com.", "evil.com.", false},
        {"a second-level public suffix", "a=b; path=/; domain=.co.uk", "evil.co.uk", false},
        {"a private public suffix", "a=b; path=/; domain=.github.io", "evil.github.io", false},
        {"a domain nobody registered", "a=b; path=/; domain=.corp", "mirror.corp", false},
        {"a registered domain", "a=b; path=/; domain=.kavor.co.uk", "www.kavor.co.uk", true},
        {"the host itself, a suffix", "a=b; path=/; domain=localhost", "localhost", true},
        {"no domain from a suffix host", "a=b; path=/", "localhost", true},
        {"a pair of 8192 bytes", "a=" + std::string(8190, 'v') + "; path=/", "www.kavor.ru", true},
        {"a pair too long to send", "a=" + std::string(8191, 'v') + "; path=/", "www.kavor.ru",
         false},
    };
    for (const Case& c : cases) {
        TIdCookieManager fresh;
        EXPECT_EQ(fresh.StoreCookie(c.text, false, c.host), c.stored) << c.name;
        // The same text must get the same verdict under Set-Cookie2 rules.
        EXPECT_EQ(fresh.StoreCookie(c.text, true, c.host), c.stored) << c.name << " (Set-Cookie2)";
    }
}

// Many large cookies: the header keeps to 8 KiB, and the oldest cookies are the ones left out,
// whatever their paths; a replaced cookie keeps its age.
TEST_F(CookieStoreTest, CookieHeaderIsBoundedByLeavingOutTheOldest)
{
    // The dl cookie is stored first, so it is the oldest, even though its longer path would
    // otherwise put it first in the header.
    ASSERT_TRUE(store("dl=1; path=/download/"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(
            store("c" + std::to_string(100 + i) + "=" + std::string(1000, 'v') + "; path=/"));
    // The replaced c100 keeps its first place in the ages, so it stays the oldest of the twenty.
    ASSERT_TRUE(store("c100=" + std::string(1000, 'w') + "; path=/"));

    const std::string header = headerFor("http://www.kavor.ru/download/a.zip");
    EXPECT_LE(header.size(), TIdCookies::kMaxHeaderBytes);
    std::string expected;
    // Each pair is 5 + 1000 = 1005 bytes, with two for each "; ". Eight pairs take 8 * 1005 + 14 =
    // 8054 bytes and nine would take 9061, above 8192, so only the newest eight, c119 down to
    // c112, are sent, newest first.
    for (int i = 119; i >= 112; --i)
        expected += (expected.empty() ? "" : "; ") + ("c" + std::to_string(i) + "=") +
                    std::string(1000, 'v');
    EXPECT_EQ(header, expected);
}

// Through the client: a proxy's answer to CONNECT sets no cookie for the origin, and a cookie
// with a CR never reaches a request.
TEST(CookiesInTheExchange, OnlyTheOriginsCleanCookiesGoBack)
{
    TIdScriptedIOHandler transport;
    transport.AcceptTLS(true);
    // One conversation carries the proxy's reply to CONNECT and then both responses, so everything
    // the client sends lands in the first entry of Sent().
    transport.AddConversation(
        {"HTTP/1.0 200 Connection established\r\nSet-Cookie: proxy=1; path=/\r\n\r\n"
         "HTTP/1.1 200 OK\r\nSet-Cookie: evil=x\rInjected: 1; path=/\r\n"
         "Set-Cookie: good=1; path=/\r\nContent-Length: 2\r\n\r\nok"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         1, TIdScriptedIOHandler::TEnd::Silence, 0});
    TIdHTTP client;
    client.SetIOHandler(&transport);
    client.ProxyParams().SetProxyServer("proxy");
    client.ProxyParams().SetProxyPort(3128);
    std::string body;
    client.GetText("https://origin/a", body);
    client.GetText("https://origin/b", body);
    // The header checked is the one on the second request, after both Set-Cookie lines of the
    // first response were handled.
    const std::string& sent = transport.Sent().at(0);
    const std::string second = sent.substr(sent.find("GET /b "));
    EXPECT_NE(second.find("\r\nCookie: good=1\r\n\r\n"), std::string::npos) << second;
    EXPECT_EQ(sent.find("proxy=1"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Injected"), std::string::npos) << sent;
}

TEST_F(CookieStoreTest, DomainCookieReachesHostsBelowTheDomainOnly)
{
    ASSERT_TRUE(store("d=1; path=/; domain=.kavor.ru"));
    ASSERT_TRUE(store("h=2; path=/"));
    // Equal paths: domains in the order they were first seen.
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "d=1; h=2");
    EXPECT_EQ(headerFor("http://ftp.kavor.ru/"), "d=1");
    EXPECT_EQ(headerFor("http://kavor.ru/"), "d=1");
    EXPECT_EQ(headerFor("http://kavor.ru.example.com/"), "");
    EXPECT_EQ(headerFor("http://evilkavor.ru/"), "");
    EXPECT_EQ(headerFor("http://xwww.kavor.ru/"), "d=1");

    TIdCookieManager byAddress;
    ASSERT_TRUE(byAddress.StoreCookie("a=1; path=/", false, "127.0.0.1"));
    // A cookie set by an address goes only to that exact address, whatever the port.
    EXPECT_EQ(byAddress.CookieHeaderFor(TIdURI("http://127.0.0.1:8080/"), false), "a=1");
    EXPECT_EQ(byAddress.CookieHeaderFor(TIdURI("http://127.0.0.10/"), false), "");
}

TEST_F(CookieStoreTest, SameNameReplacesInPlace)
{
    store("a=1; path=/");
    store("b=2; path=/");
    store("A=3; path=/");
    // A=3 replaced a=1, so names match without regard to case.
    EXPECT_EQ(manager.CookieCollection().Count(), 2u);
    // Newest first among equal paths; the replaced cookie took the new text but kept its older
    // place.
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "b=2; A=3");
}

TEST_F(CookieStoreTest, ExpiredCookiesArePurgedBeforeTheNextRequest)
{
    store("keep=1; path=/");
    store("gone=1; path=/; max-age=0");
    store("past=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT");
    store("bad=1; path=/; expires=someday");
    store("later=1; path=/; expires=Fri, 31 Dec 2100 23:59:59 GMT");
    // Expired cookies, including one whose expiry cannot be read, are still stored; they are only
    // purged when a header is built.
    EXPECT_EQ(manager.CookieCollection().Count(), 5u);
    // Both survivors share a path, so the newer later=1 comes first.
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "later=1; keep=1");
    EXPECT_EQ(manager.CookieCollection().Count(), 2u);

    // Replacing with max-age 0 deletes the cookie a server wants gone.
    store("keep=1; path=/; max-age=0");
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "later=1");
}

TEST_F(CookieStoreTest, PurgeFollowsTheClock)
{
    store("a=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT");
    const TIdURI url("http://www.kavor.ru/");
    // The expiry 06 Nov 1994 08:49:37 GMT is second 784111777 of the Unix epoch, so the cookie is
    // still sent one second before it and purged from that second on.
    EXPECT_EQ(manager.CookieHeaderFor(url, false, 784111776), "a=1");
    EXPECT_EQ(manager.CookieHeaderFor(url, false, 784111777), "");
}

TEST_F(CookieStoreTest, SecureAndEmptyCookiesAreNotSent)
{
    store("s=1; path=/; secure");
    store("e=; path=/");
    store("v=1; path=/");
    // An empty value is never sent, and the secure cookie only when the third argument allows it.
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "v=1");
    EXPECT_EQ(manager.CookieHeaderFor(TIdURI("http://www.kavor.ru/"), true), "v=1; s=1");
}

TEST_F(CookieStoreTest, PathPrefixAndOrdering)
{
    store("root=1; path=/");
    store("dl=2; path=/download/");
    store("deep=3; path=/download/update/");
    store("other=4; path=/other/");
    store("Upper=5; path=/DOWNLOAD/");
    // Longer paths come first; the /DOWNLOAD/ cookie never matches because path matching keeps
    // case.
    EXPECT_EQ(headerFor("http://www.kavor.ru/download/update/a.zip"), "deep=3; dl=2; root=1");
    EXPECT_EQ(headerFor("http://www.kavor.ru/download/"), "dl=2; root=1");
    EXPECT_EQ(headerFor("http://www.kavor.ru/index.html"), "root=1");
    // The test is on the text: /download also covers /downloads/.
    store("pre=6; path=/download");
    EXPECT_EQ(headerFor("http://www.kavor.ru/downloads/x"), "pre=6; root=1");
}

TEST_F(CookieStoreTest, HoldsABoundedNumberOfCookies)
{
    // The store fills to kMaxCookies on one host.
    for (std::size_t i = 0; i < TIdCookies::kMaxCookies; ++i)
        ASSERT_TRUE(store("c" + std::to_string(i) + "=1; path=/"));
    EXPECT_FALSE(store("onemore=1; path=/"));
    // A full store refuses new cookies from any host.
    EXPECT_FALSE(store("other=1; path=/", "other.host"));
    // A stored cookie can still be replaced, and room comes back as cookies expire.
    EXPECT_TRUE(store("c0=2; path=/; max-age=0"));
    // Building any header purges expired cookies, which frees the place that c0 held.
    EXPECT_EQ(headerFor("http://other.host/"), "");
    EXPECT_TRUE(store("onemore=1; path=/"));
    EXPECT_EQ(manager.CookieCollection().Count(), TIdCookies::kMaxCookies);
}

// Cookies of 8 KiB each: the store stops taking them once their texts would pass its bound, and
// a cookie replaced by a shorter one makes room again.
TEST_F(CookieStoreTest, HoldsABoundedAmountOfCookieText)
{
    // Each text is "cNNN=" plus 8000 bytes plus "; path=/", 8013 bytes, so the bound admits
    // kMaxStoredBytes / 8013 of them.
    const auto text = [](int i, const std::string& value) {
        return "c" + std::to_string(i) + "=" + value + "; path=/";
    };
    const std::string big(8000, 'v');
    std::size_t stored = 0;
    for (int i = 100; i < 1000; ++i)
        stored += store(text(i, big)) ? 1 : 0;
    EXPECT_EQ(stored, TIdCookies::kMaxStoredBytes / text(100, big).size());
    // One byte more than the room left.
    const std::size_t room = TIdCookies::kMaxStoredBytes - stored * text(100, big).size();
    // The pair "x=" and "; path=/" take 10 bytes, so the text here is room + 1 bytes long.
    EXPECT_FALSE(
        store("x=" + std::string(room + 1 - std::string("x=; path=/").size(), 'v') + "; path=/"));
    // Replacing c100 with the value "1" frees 7999 bytes, enough for one more big cookie.
    EXPECT_TRUE(store(text(100, "1")));
    EXPECT_TRUE(store("new=" + big + "; path=/"));
}

TEST_F(CookieStoreTest, StoresSetCookieThenSetCookie2FromAResponse)
{
    TIdHeaderList headers;
    headers.Add("Set-Cookie2: a=2; path=/; Version=1");
    headers.Add("Content-Type: text/html");
    headers.Add("set-cookie: a=1; path=/");
    headers.Add("SET-COOKIE: b=1; path=/");
    // Header names match without regard to case, and all Set-Cookie values are stored before any
    // Set-Cookie2 value, whatever their order in the list.
    manager.StoreResponseCookies(headers, "www.kavor.ru");
    // Set-cookie2 came last and replaced a=1 in place.
    EXPECT_EQ(headerFor("http://www.kavor.ru/"), "b=1; a=2");
}

} // namespace
