#include "support/small_disk.h"

#include <fstream>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/forked_child.h"

namespace testing_support {
namespace {

bool writeProcFile(const char* path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// A mount namespace of our own: root has one at once; others get it inside a user namespace
// where they are root, if the system allows that.
bool enterMountNamespace()
{
    if (::geteuid() == 0)
        return ::unshare(CLONE_NEWNS) == 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           writeProcFile("/proc/self/setgroups", "deny") &&
           writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

} // namespace

std::optional<std::string> runWithSmallDisk(const std::filesystem::path& directory,
                                            std::size_t bytes,
                                            const std::function<std::string()>& body)
{
    return runInForkedChild(
        [&] {
            // Private first, so that the mount never shows outside the child.
            return enterMountNamespace() &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           ("size=" + std::to_string(bytes) + ",mode=0777").c_str()) == 0;
        },
        body);
}

} // namespace testing_support
