#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http/id_cookies.h"
#include "http/id_header_list.h"
#include "http/id_uri.h"
#include "http/public_suffix_list.h"

namespace http {

// The client's in-memory cookie store: takes the cookies servers set and gives the Cookie
// header for each request. Nothing is written to disk.
class TIdCookieManager
{
public:
    TIdCookieManager();
    ~TIdCookieManager();
    TIdCookieManager(const TIdCookieManager&) = delete;
    TIdCookieManager& operator=(const TIdCookieManager&) = delete;

    // Stores the values of every "Set-cookie" line, then of every "Set-cookie2" line, of a
    // response sent by host. Throws platform::EConvertError as TIdNetscapeCookie::ParseCookie.
    void StoreResponseCookies(const TIdHeaderList& headers, const std::string& host);

    // Parses one header value (a Set-cookie2 value when rfc2965) sent by host and stores it
    // unless it is refused:
    //   - a control character in its name or value, or anywhere in the value but a tab (a CR
    //     or LF would end the Cookie header line it is sent back in);
    //   - its domain: a dotted host accepts only its own address; a host name accepts its own
    //     name, or a domain that equals the host's part from its first "." on, but not a
    //     domain attribute that is a public suffix other than the host itself (".com" from
    //     evil.com would go to every .com host);
    //   - what TIdCookies::AddCookie refuses.
    // Returns whether the cookie was stored.
    bool StoreCookie(const std::string& headerValue, bool rfc2965, const std::string& host);

    // Drops expired cookies, then gives the Cookie header value for a request to url (its host
    // and directory path); empty when no cookie applies.
    std::string CookieHeaderFor(const TIdURI& url, bool secureConnection);
    // The same with the clock given, in seconds since 1970 UTC.
    std::string CookieHeaderFor(const TIdURI& url, bool secureConnection,
                                std::int64_t nowUnixSeconds);

    const TIdCookies& CookieCollection() const { return m_cookies; }

private:
    bool DomainAllowed(const TIdCookieRFC2109& cookie, bool domainGiven,
                       const std::string& host) const;

    TIdCookies m_cookies;
    std::unique_ptr<PublicSuffixList> m_publicSuffixes;
};

} // namespace http
