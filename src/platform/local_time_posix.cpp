/*
 * Converts a count of Unix seconds to local calendar time and UTC offset through localtime_r,
 * which applies the process's time zone.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

LocalTime toLocalTime(std::int64_t unixSeconds)
{
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // A moment the platform cannot convert gives a value-initialized LocalTime.
    if (!localtime_r(&t, &tm))
        return {};
    LocalTime local;
    // tm counts years from 1900 and months from 0, so 2024 arrives as 124 and March as 2.
    local.year = tm.tm_year + 1900;
    local.month = tm.tm_mon + 1;
    local.day = tm.tm_mday;
    local.weekday = tm.tm_wday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    local.utcOffsetSeconds = static_cast<int>(tm.tm_gmtoff);
    return local;
}

} // namespace platform
