// The minimum pace of a body, played with arrivals at made-up times: when a transfer falls short
// of 1 KiB in a minute, and that the slowest honest link never does.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/transfer_pace.h"

using namespace http;
using namespace std::chrono_literals;

namespace {

using Clock = TIdTransferPace::Clock;

struct Arrival
{
    Clock::duration at; // after the start
    std::int64_t bytes;
};

struct PaceCase
{
    const char* name;
    std::vector<Arrival> arrivals;
    Clock::duration deadline; // after the start, once every arrival is recorded
};

TEST(TransferPace, FallsShortOnceAMinuteHoldsLessThanItsMinimum)
{
    const PaceCase cases[] = {
        {"nothing at all", {}, 60s},
        {"just under the minimum", {{1s, 1023}}, 60s},
        {"the minimum at once", {{1s, 1024}}, 61s},
        // The window slides: the minute after the 1023 bytes holds one byte only.
        {"most early, the rest late", {{1s, 1023}, {59s, 1}}, 61s},
        {"a burst, then silence", {{0s, 1 << 20}}, 60s},
        {"a byte every 40 s", {{40s, 1}, {80s, 1}, {120s, 1}}, 60s},
        // Each minute holds 1 KiB exactly: it is the last 1024 bytes that decide.
        {"512 bytes every 30 s", {{30s, 512}, {60s, 512}, {90s, 512}, {120s, 512}}, 150s},
    };
    const Clock::time_point start{};
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TIdTransferPace pace(1024, 60s, start);
        for (const Arrival& a : c.arrivals)
            pace.Record(a.bytes, start + a.at);
        EXPECT_EQ(pace.Deadline() - start, c.deadline);
    }
}

// A 56 kbit/s modem moves 7 KiB a second in packets of 1460 bytes; for an hour, its next packet
// always comes long before the pace would fall short.
TEST(TransferPace, AModemNeverFallsShort)
{
    const Clock::time_point start{};
    TIdTransferPace pace(1024, 60s, start);
    const auto gap = std::chrono::duration_cast<Clock::duration>(1s * 1460 / (7 * 1024));
    Clock::time_point at = start;
    for (int packet = 0; packet < 3600 * 5; ++packet) {
        at += gap;
        ASSERT_LT(at, pace.Deadline()) << "packet " << packet;
        pace.Record(1460, at);
    }
    EXPECT_EQ(pace.LastArrival(), at);
}

} // namespace
