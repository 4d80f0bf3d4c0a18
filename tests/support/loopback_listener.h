#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/socket.h"

namespace testing_support {

// One accepted connection of a LoopbackListener, closed with the object.
class LoopbackPeer
{
public:
    explicit LoopbackPeer(std::intptr_t socket) : m_socket(socket) {}
    ~LoopbackPeer() { close(); }
    LoopbackPeer(LoopbackPeer&& other) noexcept : m_socket(std::exchange(other.m_socket, -1)) {}
    LoopbackPeer& operator=(LoopbackPeer&& other) noexcept
    {
        if (this != &other) {
            close();
            m_socket = std::exchange(other.m_socket, -1);
        }
        return *this;
    }

    bool isOpen() const { return m_socket >= 0; }
    std::int64_t send(std::string_view data);
    std::int64_t receive(char* buffer, std::size_t size);
    void close(); // the orderly close
    void reset(); // closes with a reset (linger 0), as a crashed peer does

private:
    std::intptr_t m_socket;
};

// A TCP socket on 127.0.0.1 (or ::1) at a port the system picked (or the one given), listening
// with a queue of backlog connections: the server's side of socket tests, in plain blocking
// calls on POSIX systems and Windows alike. Throws std::runtime_error when it cannot listen.
class LoopbackListener
{
public:
    enum class Family
    {
        IPv4, // 127.0.0.1
        IPv6, // ::1, and nothing of IPv4
    };

    explicit LoopbackListener(int backlog, Family family = Family::IPv4, std::uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }
    // The next connection, waiting for one to arrive; a closed peer when accepting fails.
    LoopbackPeer accept();
    // Connects to the listener until its queue is full, so that every further connect gets no
    // answer at all, as from an address whose packets are dropped on the way. False when the
    // queue never fills.
    bool silence();

private:
    std::intptr_t m_socket = -1;
    std::uint16_t m_port = 0;
    Family m_family;
    std::vector<std::unique_ptr<platform::TcpSocket>> m_fillers;
};

} // namespace testing_support
