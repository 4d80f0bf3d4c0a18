#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Tests run as root, for whom file permissions mean nothing. This runs body in a forked child
// that has given up root for the user and group nobody (65534), so that they apply, and returns
// what body returned (or "exception: " and the message of what it threw). std::nullopt when the
// privileges cannot be dropped (not root to begin with): the caller then skips.
//
// Whatever body needs to reach must be traversable by nobody; the rules of runInForkedChild
// (support/forked_child.h) apply.
//
// Windows has no such user and no permission bits: there it is always std::nullopt.
#ifdef _WIN32
inline std::optional<std::string> runAsNobody(const std::function<std::string()>&)
{
    return std::nullopt;
}
#else
std::optional<std::string> runAsNobody(const std::function<std::string()>& body);
#endif

} // namespace testing_support
