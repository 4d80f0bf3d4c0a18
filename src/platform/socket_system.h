#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct sockaddr;

// What each system's sockets do for a connect: the Happy Eyeballs race of socket_connect.cpp
// runs on these alike for BSD sockets and Windows Sockets. Every call returns 0 or a Windows
// Sockets code.
namespace platform::sockets {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// 0, or why sockets cannot be used (Windows Sockets could not be started).
int start();
// A stream socket of family that processes this one starts do not inherit; kNoHandle with error
// set when there is none.
Handle open(int family, int& error);
void close(Handle socket);
int bind(Handle socket, const sockaddr* address, int length);
int setBlocking(Handle socket, bool blocking);
// Starts a connect on a non-blocking socket: 0 when it connected at once, wsa::kInProgress while
// it goes on, or the code of its failure.
int startConnect(Handle socket, const sockaddr* address, int length);
// Waits until at least one of the connects of sockets has ended, at most timeoutMs (< 0: without
// limit); the indices of those that have, none when the time passed (or a signal came). On a
// failed wait, error is set.
std::vector<std::size_t> waitConnects(const std::vector<Handle>& sockets, int timeoutMs,
                                      int& error);
// 0 when the connect that ended on socket succeeded, or the code it failed with.
int connectOutcome(Handle socket);

} // namespace platform::sockets
