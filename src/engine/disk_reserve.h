#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/free_space_query.h"

namespace engine {

// Keeps a margin free on the disks a run writes to, so that a server or an archive can never
// fill a disk the system and the antivirus still need.
class DiskReserve
{
public:
    // What every write leaves free: room for the system's own work and logs, and more than
    // any one database takes.
    static constexpr std::uintmax_t kKeptFreeBytes = std::uintmax_t{64} << 20;

    explicit DiskReserve(FreeSpaceQuery freeSpace) : m_freeSpace(std::move(freeSpace)) {}

    // The free space of directory's disk now; none when it cannot be told.
    std::optional<std::uintmax_t> freeSpace(const std::filesystem::path& directory) const
    {
        return m_freeSpace(directory);
    }

    // None when bytes fit into free with kKeptFreeBytes left over; otherwise the line that
    // says what is missing.
    static std::optional<std::string> shortage(std::uintmax_t free, std::uintmax_t bytes);

    // The same for directory's disk as it is now; none also when its free space cannot be told.
    std::optional<std::string> shortage(const std::filesystem::path& directory,
                                        std::uintmax_t bytes) const;

private:
    FreeSpaceQuery m_freeSpace;
};

// A download refused by the reserve; the message is the shortage's line.
class DiskSpaceShortage : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
