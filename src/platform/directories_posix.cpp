/*
 * Creates a directory with its missing parents and tests for a directory, giving errors instead of
 * throwing.
 */
#include "platform/directories.h"

namespace platform {

std::error_code createDirectories(const std::filesystem::path& directory)
{
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    return ec;
}

bool isDirectory(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace platform
