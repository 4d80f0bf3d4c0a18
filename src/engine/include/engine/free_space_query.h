#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace engine {

// How many bytes the disk that holds a directory still takes; none when that cannot be told.
using FreeSpaceQuery =
    std::function<std::optional<std::uintmax_t>(const std::filesystem::path& directory)>;

} // namespace engine
