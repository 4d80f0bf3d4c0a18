#pragma once

#include <filesystem>

namespace platform {

// A name for AtomicFile's temporary file beside finalPath, different at every call; attempt
// counts the tries for one file.
std::filesystem::path temporaryNameFor(const std::filesystem::path& finalPath, unsigned attempt);

} // namespace platform
