/*
 * Runs a test body in a forked child that has given up root for nobody's user and group. Only a
 * process running as root gets a result; any other gets std::nullopt.
 */
#include "support/as_nobody.h"

#include <grp.h>
#include <unistd.h>

#include "support/forked_child.h"

namespace testing_support {
namespace {

constexpr uid_t kNobody = 65534;

} // namespace

std::optional<std::string> runAsNobody(const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return std::nullopt;
    return runInForkedChild(
        [] {
            // The last check, setuid(0) failing, shows that root cannot be regained.
            return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
                   ::setuid(kNobody) == 0 && ::setuid(0) != 0;
        },
        body);
}

} // namespace testing_support
