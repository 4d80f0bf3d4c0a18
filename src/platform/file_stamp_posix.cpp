/*
 * Reads a regular file's size and modification time in nanoseconds since 1970.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> fileStamp(const std::filesystem::path& path)
{
    struct stat status
    {};
    // stat follows links, so a link to a regular file gets its target's stamp.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                         status.st_mtim.tv_nsec};
}

} // namespace platform
