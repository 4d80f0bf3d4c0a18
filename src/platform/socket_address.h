#pragma once

#include <cstdint>
#include <string>

struct addrinfo;
struct in_addr;
struct sockaddr_in;

// IPv4 addresses between their dotted text and the socket interface's structures, alike for
// BSD sockets and Windows Sockets.
namespace platform {

// Fills address with a dotted address (empty: any) and a port. False for a text that is not
// an IPv4 address.
bool toSocketAddress(const std::string& dotted, std::uint16_t port, sockaddr_in& address);

std::string toDotted(const in_addr& address);

// Takes the first IPv4 address of a getaddrinfo result into dotted and frees the result.
// 0, or 11004 (no address) when it has none.
int takeFirstIPv4(addrinfo* found, std::string& dotted);

} // namespace platform
