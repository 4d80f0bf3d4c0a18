/*
 * Reads a file's size and last write time through GetFileAttributesExW, the time turned into
 * nanoseconds since 1970.
 */
#include "platform/file_stamp.h"

#include <windows.h>

#include "long_path.h"

namespace platform {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01; this many lie before 1970-01-01.
constexpr std::int64_t kTicksBefore1970 = 116444736000000000;

std::int64_t combined(DWORD high, DWORD low)
{
    // Joins two 32-bit halves; e.g. high 1 and low 5 give 0x100000005.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

} // namespace

std::optional<FileStamp> fileStamp(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(longPathForm(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const std::int64_t ticks =
        combined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    // Ticks since 1601, less those before 1970, times 100 give nanoseconds since 1970.
    return FileStamp{combined(data.nFileSizeHigh, data.nFileSizeLow),
                     (ticks - kTicksBefore1970) * 100};
}

} // namespace platform
