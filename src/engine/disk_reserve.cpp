/*
 * Checks whether a write of some bytes leaves the kept margin free, from a given or queried free
 * space.
 */
#include "disk_reserve.h"

namespace engine {

std::optional<std::string> DiskReserve::shortage(std::uintmax_t free, std::uintmax_t bytes)
{
    // Testing free against the margin first keeps the subtraction from wrapping; with 100 MiB
    // free, 40 MiB does not fit, since only 36 MiB are left over.
    if (free >= kKeptFreeBytes && free - kKeptFreeBytes >= bytes)
        return std::nullopt;
    return "Not enough disk space: " + std::to_string(bytes) + " bytes to write, " +
           std::to_string(free) + " free, " + std::to_string(kKeptFreeBytes) + " kept free";
}

std::optional<std::string> DiskReserve::shortage(const std::filesystem::path& directory,
                                                 std::uintmax_t bytes) const
{
    const std::optional<std::uintmax_t> free = freeSpace(directory);
    return free ? shortage(*free, bytes) : std::nullopt;
}

} // namespace engine
