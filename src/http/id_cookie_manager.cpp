#include "http/id_cookie_manager.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "text_util.h"

namespace http {
namespace {

// The host from its first "." on, or the whole host when it has none.
std::string domainPartOf(const std::string& host)
{
    const auto dot = host.find('.');
    return dot == std::string::npos ? host : host.substr(dot);
}

bool domainAccepted(const std::string& domain, const std::string& rawHost)
{
    const std::string host = trimBlanks(rawHost);
    if (isDottedIPv4(host, true) || !ipv6Literal(host).empty())
        return domain == host;
    if (host.empty() || host.front() != '.') {
        if (domain.empty() || (domain.front() != '.' && !isDottedIPv4(domain, true)))
            return domain == host;
        return domain == domainPartOf(host);
    }
    return equalsIgnoringCase(domain, domainPartOf(host));
}

// A CR or LF would end the Cookie line the value goes back in, and add lines of the server's
// choosing to the request; other control characters have no business in a cookie either. A tab
// may stand between the attributes, never in the name or value.
bool holdsControlCharacter(std::string_view text, bool tabAllowed)
{
    return std::any_of(text.begin(), text.end(), [tabAllowed](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && !(tabAllowed && c == '\t')) || byte == 0x7F;
    });
}

// The domain attribute's name itself, without the dots around it.
std::string bareDomain(const std::string& domain)
{
    std::string_view bare = domain;
    if (!bare.empty() && bare.front() == '.')
        bare.remove_prefix(1);
    if (!bare.empty() && bare.back() == '.')
        bare.remove_suffix(1);
    return std::string(bare);
}

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

TIdCookieManager::TIdCookieManager() : m_publicSuffixes(MakePublicSuffixList()) {}

TIdCookieManager::~TIdCookieManager() = default;

void TIdCookieManager::StoreResponseCookies(const TIdHeaderList& headers, const std::string& host)
{
    for (const std::string& value : headers.Extract("Set-cookie"))
        StoreCookie(value, false, host);
    for (const std::string& value : headers.Extract("Set-cookie2"))
        StoreCookie(value, true, host);
}

bool TIdCookieManager::StoreCookie(const std::string& headerValue, bool rfc2965,
                                   const std::string& host)
{
    std::unique_ptr<TIdCookieRFC2109> cookie;
    if (rfc2965)
        cookie = std::make_unique<TIdCookieRFC2965>();
    else
        cookie = std::make_unique<TIdCookieRFC2109>();
    if (holdsControlCharacter(headerValue, true))
        return false;
    cookie->ParseCookie(headerValue);
    if (holdsControlCharacter(cookie->Name, false) || holdsControlCharacter(cookie->Value, false))
        return false;
    const bool domainGiven = !cookie->Domain.empty();
    if (!domainGiven)
        cookie->Domain = host;
    if (!DomainAllowed(*cookie, domainGiven, host))
        return false;
    return m_cookies.AddCookie(std::move(cookie));
}

bool TIdCookieManager::DomainAllowed(const TIdCookieRFC2109& cookie, bool domainGiven,
                                     const std::string& host) const
{
    if (!domainAccepted(cookie.Domain, host))
        return false;
    if (!domainGiven)
        return true;
    // A host may name itself even when it is a suffix of the list ("localhost" is one); any
    // wider domain must be one that somebody owns.
    const std::string bare = bareDomain(cookie.Domain);
    return equalsIgnoringCase(bare, trimBlanks(host)) || !m_publicSuffixes->IsPublicSuffix(bare);
}

std::string TIdCookieManager::CookieHeaderFor(const TIdURI& url, bool secureConnection)
{
    return CookieHeaderFor(url, secureConnection, unixNow());
}

std::string TIdCookieManager::CookieHeaderFor(const TIdURI& url, bool secureConnection,
                                              std::int64_t nowUnixSeconds)
{
    m_cookies.PurgeExpired(nowUnixSeconds);
    return m_cookies.CookieHeaderFor(url.host, url.path, secureConnection);
}

} // namespace http
