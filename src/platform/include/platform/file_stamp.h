#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// What tells one state of a file from another without reading it: its size and the time it was
// last written, in nanoseconds since 1970-01-01 00:00 UTC (as precise as the file system keeps
// it).
struct FileStamp
{
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path, links followed; none when there is no such file.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

} // namespace platform
