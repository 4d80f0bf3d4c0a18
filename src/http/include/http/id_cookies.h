#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "http/id_cookie.h"

namespace http {

// The stored cookies, grouped by domain (in the order domains were first seen; domains and
// names compared ignoring case). Every access takes the collection's readers-writer lock, so one
// collection may be shared between threads; no method calls another under its lock.
class TIdCookies
{
public:
    // Servers decide how many cookies they set; beyond this many stored ones new cookies are
    // dropped (RFC 6265 asks a client to keep at least 3000, which no update server needs).
    static constexpr std::size_t kMaxCookies = 3000;
    // Nor do the stored cookies' texts together grow beyond this: a header line may be 16 KiB,
    // and 3000 such cookies would hold some 100 MiB. Honest ones take a few hundred bytes each.
    static constexpr std::size_t kMaxStoredBytes = std::size_t{2} << 20;
    // The Cookie header value of one request holds at most this many bytes: servers commonly
    // refuse request header lines much beyond it, and a store a server filled must not make
    // every request to it huge.
    static constexpr std::size_t kMaxHeaderBytes = 8192;

    // Stores cookie under its Domain. A stored cookie of the same domain and name takes over the
    // new one's text and domain and keeps its place and age; otherwise cookie is appended,
    // unless kMaxCookies are stored already. Neither happens when the texts would then hold
    // more than kMaxStoredBytes. A cookie whose "name=value" alone would not fit in
    // kMaxHeaderBytes is refused: it could never be sent. Returns whether the cookie was stored.
    bool AddCookie(std::unique_ptr<TIdCookieRFC2109> cookie);

    // Removes every cookie whose expiry is not after nowUnixSeconds.
    void PurgeExpired(std::int64_t nowUnixSeconds);

    // The "name=value" pairs, joined by "; ", of the cookies for a request to host and the
    // directory path: cookies whose domain matches host (the same name, or host ends with "."
    // and the domain without its leading dot), whose path is not empty and begins path, with a
    // value, and not secure unless secureConnection. Ordered by path compared ignoring case,
    // greatest first (/download/ before /); equal paths newest first. At most kMaxHeaderBytes:
    // the oldest cookies are left out until the rest fits. Empty when none qualifies.
    std::string CookieHeaderFor(const std::string& host, const std::string& path,
                                bool secureConnection) const;

    std::size_t Count() const;

private:
    struct StoredCookie
    {
        std::unique_ptr<TIdCookieRFC2109> cookie;
        std::uint64_t created; // the store's count of cookies added before it: its age
    };
    struct DomainEntry
    {
        std::string domain;
        std::vector<StoredCookie> cookies;
    };

    mutable std::shared_mutex m_lock;
    std::vector<DomainEntry> m_domains;
    std::size_t m_count = 0;
    std::size_t m_bytes = 0; // of the stored cookies' texts
    std::uint64_t m_created = 0;
};

} // namespace http
