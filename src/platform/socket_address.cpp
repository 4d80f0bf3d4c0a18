#include "socket_address.h"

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
#endif

namespace platform {

bool toSocketAddress(const std::string& dotted, std::uint16_t port, sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (dotted.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) == 1;
}

std::string toDotted(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int takeFirstIPv4(addrinfo* found, std::string& dotted)
{
    int code = wsa::kNoData;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            dotted = toDotted(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
            code = 0;
            break;
        }
    }
    freeaddrinfo(found);
    return code;
}

} // namespace platform
