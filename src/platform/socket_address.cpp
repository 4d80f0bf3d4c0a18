/*
 * Converts socket addresses of both families between text and sockaddr structures through
 * getaddrinfo, getnameinfo and inet_pton, always in numeric form, so no name is ever looked up.
 * takeAddresses consumes a getaddrinfo result list, keeps each distinct address text in order,
 * frees the list, and returns wsa::kNoData when nothing usable remains.
 */
#include "socket_address.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/socket.h"

// The one difference here is where the declarations live.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace platform {

bool toSocketAddress(const std::string& text, std::uint16_t port, sockaddr_storage& address,
                     int& length)
{
    std::memset(&address, 0, sizeof address);
    // Numeric only: a name here would go to the resolver behind the caller's back. getaddrinfo
    // rather than inet_pton keeps an IPv6 address's zone ("fe80::1%2").
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // The port goes in as decimal text, the form AI_NUMERICSERV requires.
    const std::string service = std::to_string(port);
    if (text.empty() || ::getaddrinfo(text.c_str(), service.c_str(), &hints, &found) != 0)
        return false;
    // Only the first result is copied, and only when it fits the storage; the list is freed either
    // way.
    const bool taken = found && found->ai_addr && found->ai_addrlen <= sizeof address;
    if (taken) {
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        length = static_cast<int>(found->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return taken;
}

bool anyAddress(int family, std::uint16_t port, sockaddr_storage& address, int& length)
{
    std::memset(&address, 0, sizeof address);
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        // Port and address are stored in network byte order.
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof v4;
        return true;
    }
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port); // the address stays all zeros: any
        length = sizeof v6;
        return true;
    }
    return false;
}

std::string addressText(const sockaddr* address, int length, std::uint16_t& port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (::getnameinfo(address, static_cast<socklen_t>(length), host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    // Under NI_NUMERICSERV the service is the port as decimal text, turned back into a number
    // here.
    port = static_cast<std::uint16_t>(std::atoi(service));
    return host;
}

int takeAddresses(addrinfo* found, std::vector<std::string>& addresses)
{
    addresses.clear();
    for (const addrinfo* a = found; a; a = a->ai_next) {
        // Entries without an address or of any other family are skipped.
        if (!a->ai_addr || (a->ai_family != AF_INET && a->ai_family != AF_INET6))
            continue;
        std::uint16_t port = 0;
        std::string text = addressText(a->ai_addr, static_cast<int>(a->ai_addrlen), port);
        // A failed conversion gives empty text and is dropped; repeats are dropped too, so each
        // address keeps its first position.
        if (!text.empty() && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(std::move(text));
    }
    ::freeaddrinfo(found);
    return addresses.empty() ? wsa::kNoData : 0;
}

bool isIPv6Address(std::string_view text)
{
    in6_addr address{};
    const std::string copy(text);
    // True only for text that inet_pton parses as IPv6, so unlike toSocketAddress a zone suffix
    // such as "%2" makes it false.
    return !copy.empty() && ::inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

} // namespace platform
