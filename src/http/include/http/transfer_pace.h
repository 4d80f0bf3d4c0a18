#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace http {

// The slowest a transfer may go: at least MinBytes in every span of Window from its start on, a
// span sliding with time. Fed with the bytes of each receive, it tells by when more must have
// come. Times are given by the caller, so a test can play any pattern of arrivals.
class TIdTransferPace
{
public:
    using Clock = std::chrono::steady_clock;

    // minBytes >= 1 and a window > 0.
    TIdTransferPace(std::int64_t minBytes, Clock::duration window, Clock::time_point start);

    // bytes arrived at at (no earlier than the arrivals before).
    void Record(std::int64_t bytes, Clock::time_point at);

    // The moment from which the span ending then holds fewer than MinBytes, unless more bytes
    // come before it.
    Clock::time_point Deadline() const;
    // When the last bytes arrived; the start while none have.
    Clock::time_point LastArrival() const { return m_lastArrival; }
    std::int64_t MinBytes() const { return m_minBytes; }
    Clock::duration Window() const { return m_window; }

private:
    struct Arrival
    {
        Clock::time_point at;
        std::int64_t total; // bytes since the start, this arrival's included
    };

    std::int64_t m_minBytes;
    Clock::duration m_window;
    // The arrivals that can still decide the deadline: the first one is the earliest whose
    // total exceeds the total so far less MinBytes. Totals grow strictly, so there are never
    // more than MinBytes of them.
    std::deque<Arrival> m_arrivals;
    std::int64_t m_total = 0;
    Clock::time_point m_lastArrival;
};

} // namespace http
