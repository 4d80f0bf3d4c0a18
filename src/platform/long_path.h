#pragma once

#include <filesystem>

namespace platform {

// The form of path that the system's file calls accept at any length. On Windows a path of 248
// characters or more becomes absolute in the \\?\ form, which lifts the 260-character limit
// without the manifest's longPathAware (which needs a machine-wide setting as well); shorter
// paths, and every path on other systems, stay as they are.
std::filesystem::path longPathForm(std::filesystem::path path);

} // namespace platform
