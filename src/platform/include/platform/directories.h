#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// Creates a directory and every missing one above it. The error of the step that failed (an
// errno value on POSIX, a system error on Windows), or none; a file standing in the way is an
// error. Paths of any length.
std::error_code createDirectories(const std::filesystem::path& directory);

// Whether path is an existing directory, links followed.
bool isDirectory(const std::filesystem::path& path);

// Removes a file (not a directory). False when it cannot.
bool removeFile(const std::filesystem::path& path);

} // namespace platform
