#include "http/transfer_pace.h"

namespace http {

TIdTransferPace::TIdTransferPace(std::int64_t minBytes, Clock::duration window,
                                 Clock::time_point start)
    : m_minBytes(minBytes), m_window(window), m_lastArrival(start)
{
    // The start counts as an arrival of nothing: the first span begins there.
    m_arrivals.push_back({start, 0});
}

void TIdTransferPace::Record(std::int64_t bytes, Clock::time_point at)
{
    if (bytes <= 0)
        return;
    m_total += bytes;
    m_lastArrival = at;
    m_arrivals.push_back({at, m_total});
    // The span ending at time t holds the total less what had arrived by t - window; it falls
    // below MinBytes once t - window reaches the first arrival whose total exceeds the total
    // less MinBytes. The threshold only grows, so arrivals at or under it never matter again.
    while (m_arrivals.front().total <= m_total - m_minBytes)
        m_arrivals.pop_front();
}

TIdTransferPace::Clock::time_point TIdTransferPace::Deadline() const
{
    return m_arrivals.front().at + m_window;
}

} // namespace http
