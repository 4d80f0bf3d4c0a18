// Run with TZ set to the rules of Central Europe (see CMakeLists.txt): an offset that changes with
// daylight saving time, read for the rules of the moment's own date.

#include <gtest/gtest.h>

#include "platform/local_time.h"

using namespace platform;

namespace {

TEST(LocalTime, BreaksAMomentDownWithTheOffsetOfItsDate)
{
    struct Case
    {
        std::int64_t unixSeconds;
        LocalTime expected;
    };
    const Case cases[] = {
        // 2024-01-15 12:00:00 UTC, winter time: UTC+1, a Monday
        {1705320000, {2024, 1, 15, 1, 13, 0, 0, 3600}},
        // 2024-07-15 23:30:15 UTC, summer time: UTC+2, the next day already (a Tuesday)
        {1721086215, {2024, 7, 16, 2, 1, 30, 15, 7200}},
        // 2024-03-31 00:59:59 UTC, a second before the change to summer time
        {1711846799, {2024, 3, 31, 0, 1, 59, 59, 3600}},
        {1711846800, {2024, 3, 31, 0, 3, 0, 0, 7200}},
    };
    for (const Case& c : cases) {
        const LocalTime t = toLocalTime(c.unixSeconds);
        SCOPED_TRACE(c.unixSeconds);
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.weekday, c.expected.weekday);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
        EXPECT_EQ(t.utcOffsetSeconds, c.expected.utcOffsetSeconds);
    }
}

} // namespace
