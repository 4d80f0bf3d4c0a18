/*
 * Keeps cookies grouped per domain behind a shared mutex, with limits on the cookie count, the
 * total stored bytes and the Cookie header size. AddCookie replaces a same-named cookie of the
 * same domain, compared case-insensitively, or appends a new one stamped with a rising creation
 * counter. PurgeExpired removes expired records together with their byte share. CookieHeaderFor
 * gathers the cookies whose domain, path and Secure flag match and orders them by path. It then
 * drops the oldest ones until the joined "name=value; " text fits the limit.
 */
#include "http/id_cookies.h"

#include <algorithm>
#include <mutex>

#include "platform/code_page.h"
#include "text_util.h"

namespace http {
namespace {

// A cookie's domain covers the host of that name and every host below it. Matching only whole
// labels at the end keeps a cookie of kavor.ru away from kavor.ru.example.com.
bool domainMatches(const std::string& host, const std::string& domain)
{
    std::string_view bare = domain;
    if (!bare.empty() && bare.front() == '.')
        bare.remove_prefix(1);
    if (bare.empty())
        return false;
    if (equalsIgnoringCase(host, bare))
        return true;
    // For example, host "a.example.com" and domain ".example.com" give bare "example.com" (11
    // bytes), and host[1] is '.', so the cookie matches.
    return host.size() > bare.size() && host[host.size() - bare.size() - 1] == '.' &&
           equalsIgnoringCase(std::string_view(host).substr(host.size() - bare.size()), bare);
}

// The bytes a cookie takes in the Cookie header: "name=value".
std::size_t pairBytes(const TIdCookieRFC2109& cookie)
{
    // Separators are left out here, and callers add 2 per "; ".
    return cookie.Name.size() + 1 + cookie.Value.size();
}

} // namespace

bool TIdCookies::AddCookie(std::unique_ptr<TIdCookieRFC2109> cookie)
{
    // A pair too big for the header on its own is refused before the lock is taken.
    if (pairBytes(*cookie) > kMaxHeaderBytes)
        return false;
    std::unique_lock lock(m_lock);
    auto entry = std::find_if(m_domains.begin(), m_domains.end(), [&](const DomainEntry& e) {
        return equalsIgnoringCase(e.domain, cookie->Domain);
    });
    const std::size_t bytes = cookie->CookieText().size();
    if (entry != m_domains.end()) {
        for (auto& stored : entry->cookies) {
            // A replacement keeps the existing record and its creation stamp, so its age does not
            // change.
            if (equalsIgnoringCase(stored.cookie->Name, cookie->Name)) {
                const std::size_t replaced = stored.cookie->CookieText().size();
                // m_bytes already includes replaced, so the unsigned subtraction cannot wrap.
                if (m_bytes - replaced + bytes > kMaxStoredBytes)
                    return false;
                m_bytes = m_bytes - replaced + bytes;
                stored.cookie->ParseCookie(cookie->CookieText());
                stored.cookie->Domain = cookie->Domain;
                return true;
            }
        }
    }
    // The count limit applies only to new records, because replacements are checked against bytes
    // alone.
    if (m_count >= kMaxCookies || m_bytes + bytes > kMaxStoredBytes)
        return false;
    m_bytes += bytes;
    if (entry == m_domains.end()) {
        m_domains.push_back({cookie->Domain, {}});
        entry = std::prev(m_domains.end());
    }
    // Each new cookie takes the next stamp, so ages are unique, and the header trimming relies on
    // that.
    entry->cookies.push_back({std::move(cookie), m_created++});
    ++m_count;
    return true;
}

void TIdCookies::PurgeExpired(std::int64_t nowUnixSeconds)
{
    std::unique_lock lock(m_lock);
    for (auto& entry : m_domains) {
        // The predicate subtracts each removed record's bytes, and erase_if's return value lowers
        // the count; domain entries left empty remain in the list.
        m_count -= std::erase_if(entry.cookies, [&](const StoredCookie& stored) {
            if (!stored.cookie->IsExpired(nowUnixSeconds))
                return false;
            m_bytes -= stored.cookie->CookieText().size();
            return true;
        });
    }
}

std::string TIdCookies::CookieHeaderFor(const std::string& host, const std::string& path,
                                        bool secureConnection) const
{
    // The pairs are built under the lock: a purge on another thread may free the records.
    std::shared_lock lock(m_lock);
    std::vector<const StoredCookie*> taken;
    for (const auto& entry : m_domains) {
        if (!domainMatches(host, entry.domain))
            continue;
        // Walking in reverse puts a domain's newer cookies first, and the stable sort keeps that
        // order among equal paths.
        for (auto it = entry.cookies.rbegin(); it != entry.cookies.rend(); ++it) {
            const TIdCookieRFC2109& cookie = *it->cookie;
            if (!cookie.Path.empty() && path.compare(0, cookie.Path.size(), cookie.Path) == 0 &&
                (!cookie.Secure || secureConnection) && !cookie.Value.empty())
                taken.push_back(&*it);
        }
    }
    std::stable_sort(taken.begin(), taken.end(), [](const auto* a, const auto* b) {
        return platform::asciiUpper(a->cookie->Path) > platform::asciiUpper(b->cookie->Path);
    });

    // The pairs and the "; " between them; the oldest go until the rest fits.
    std::size_t bytes = 0;
    for (const auto* stored : taken)
        bytes += pairBytes(*stored->cookie) + 2;
    // This removes the separator counted after the last pair; with no cookies the total stays 0.
    bytes = bytes >= 2 ? bytes - 2 : 0;
    if (bytes > kMaxHeaderBytes) {
        std::vector<const StoredCookie*> byAge = taken;
        std::sort(byAge.begin(), byAge.end(),
                  [](const auto* a, const auto* b) { return a->created < b->created; });
        std::size_t dropped = 0;
        for (; bytes > kMaxHeaderBytes; ++dropped) {
            const bool last = dropped + 1 == byAge.size();
            // For example, three 10-byte pairs make 34 bytes; with a limit of 25, dropping the
            // oldest gives 34 - 12 = 22.
            bytes -= pairBytes(*byAge[dropped]->cookie) + (last ? 0 : 2);
        }
        // Ages are unique: everything older than the oldest one kept goes.
        const std::uint64_t keptFrom = byAge[dropped]->created;
        std::erase_if(taken,
                      [&](const StoredCookie* stored) { return stored->created < keptFrom; });
    }

    std::string header;
    for (const auto* stored : taken) {
        if (!header.empty())
            header += "; ";
        header += stored->cookie->Name + "=" + stored->cookie->Value;
    }
    return header;
}

std::size_t TIdCookies::Count() const
{
    std::shared_lock lock(m_lock);
    return m_count;
}

} // namespace http
