#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct addrinfo;
struct sockaddr;
struct sockaddr_storage;

// Addresses of both families between their text and the socket interface's structures, alike
// for BSD sockets and Windows Sockets.
namespace platform {

// Fills address (and its length) with an address text of either family and a port. False for a
// text that is no address.
bool toSocketAddress(const std::string& text, std::uint16_t port, sockaddr_storage& address,
                     int& length);
// The same for the "any" address of a family (AF_INET or AF_INET6).
bool anyAddress(int family, std::uint16_t port, sockaddr_storage& address, int& length);

// The text of an address of either family (as resolveHost writes it) and its port.
std::string addressText(const sockaddr* address, int length, std::uint16_t& port);

// Takes every address of a getaddrinfo result, in its order and without repeats, and frees the
// result. 0, or 11004 (no address) when it has none.
int takeAddresses(addrinfo* found, std::vector<std::string>& addresses);

} // namespace platform
