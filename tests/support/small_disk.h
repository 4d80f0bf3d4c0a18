#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Runs body in a forked child that sees, at directory, an empty file system of the given size
// (a tmpfs mounted in a mount namespace of the child's own), so that filling it shows what a
// full disk does without filling a real one. The test's own view of directory does not change,
// and nothing written there by body outlives the child. Returns what body returned; std::nullopt
// when the system refuses the mount (the caller then skips). The rules of runInForkedChild
// apply.
//
// Windows has no mount namespaces: there it is always std::nullopt.
#ifdef _WIN32
inline std::optional<std::string> runWithSmallDisk(const std::filesystem::path&, std::size_t,
                                                   const std::function<std::string()>&)
{
    return std::nullopt;
}
#else
std::optional<std::string> runWithSmallDisk(const std::filesystem::path& directory,
                                            std::size_t bytes,
                                            const std::function<std::string()>& body);
#endif

} // namespace testing_support
