#include "platform/local_time.h"

#include <windows.h>

namespace platform {
namespace {

// FILETIME counts 100-nanosecond steps since 1601-01-01 00:00 UTC.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

std::int64_t ticksOf(const SYSTEMTIME& time)
{
    FILETIME file{};
    if (!::SystemTimeToFileTime(&time, &file))
        return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) |
                                     file.dwLowDateTime);
}

} // namespace

LocalTime toLocalTime(std::int64_t unixSeconds)
{
    const std::int64_t ticks = (unixSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
    if (ticks < 0)
        return {};
    FILETIME file{};
    file.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    file.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&file, &utc))
        return {};
    // The zone's rules for the year of the moment, not only today's, where the system keeps the
    // history of a zone whose rules changed; else (Wine) its present rules.
    TIME_ZONE_INFORMATION zone{};
    const bool forYear = ::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) != 0;
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(forYear ? &zone : nullptr, &utc, &local))
        return {};
    LocalTime result;
    result.year = local.wYear;
    result.month = local.wMonth;
    result.day = local.wDay;
    result.weekday = local.wDayOfWeek;
    result.hour = local.wHour;
    result.minute = local.wMinute;
    result.second = local.wSecond;
    result.utcOffsetSeconds = static_cast<int>((ticksOf(local) - ticks) / kTicksPerSecond);
    return result;
}

} // namespace platform
