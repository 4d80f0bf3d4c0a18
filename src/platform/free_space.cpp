#include "platform/free_space.h"

#include <system_error>

namespace platform {

std::optional<std::uintmax_t> freeSpace(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path existing = std::filesystem::absolute(path, ec);
    if (ec)
        return std::nullopt;
    // A directory that unpacking is about to create lives on the disk of its nearest parent.
    while (!std::filesystem::exists(existing, ec) && existing.has_relative_path())
        existing = existing.parent_path();
    const std::filesystem::space_info space = std::filesystem::space(existing, ec);
    if (ec || space.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return space.available;
}

} // namespace platform
