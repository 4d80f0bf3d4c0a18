/*
 * Lists a directory and deletes single files with std::filesystem, never throwing.
 */
#include "directory_entries.h"

#include <system_error>

namespace platform {

std::vector<DirectoryEntry> directoryEntries(const std::filesystem::path& directory)
{
    std::vector<DirectoryEntry> entries;
    std::error_code ec;
    // The loop ends at the first error, so a read that fails partway keeps the entries found so
    // far.
    for (std::filesystem::directory_iterator it(
             directory, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        // symlink_status describes a link itself, so a link to a directory is a link, not a
        // directory; a failed query leaves all three flags false.
        const auto status = it->symlink_status(ignored);
        entries.push_back({it->path().filename(), std::filesystem::is_directory(status),
                           std::filesystem::is_symlink(status),
                           std::filesystem::is_regular_file(status)});
    }
    return entries;
}

bool removeFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

} // namespace platform
