#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The bytes an unprivileged writer may still put into the file system that holds path (or, for
// a path that does not exist yet, the nearest directory above it that does); none when the
// system cannot tell.
std::optional<std::uintmax_t> freeSpace(const std::filesystem::path& path);

} // namespace platform
