#include "platform/atomic_file.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temporary_name.h"

namespace platform {
namespace {

// Where a chain of symbolic links at path ends (path itself when it is no link); the end need not
// exist. None for a chain that loops or runs longer than the kernel would follow.
std::optional<std::filesystem::path> linkTarget(std::filesystem::path path)
{
    constexpr int kMaxLinks = 40; // the kernel's own bound (ELOOP)
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(path, ec))
            return path;
        const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec)
            return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

// Creates a temporary file with the permissions asked for a new file or, to keep the file it
// will replace, with that file's permissions, owner and group (the last two where the process
// may). The file is private to its creator until its final permissions are set, so its contents
// are never readable by more users than those of the file it replaces.
// On failure error holds the errno value of the step that failed.
std::FILE* createTemporary(const std::filesystem::path& tempPath,
                           const std::filesystem::path& replacedPath, Replacement replacement,
                           NewFileAccess newFileAccess, int& error)
{
    struct stat replaced
    {};
    const bool replacesFile = replacement == Replacement::KeepsTheFile &&
                              ::lstat(replacedPath.c_str(), &replaced) == 0 &&
                              S_ISREG(replaced.st_mode);
    const mode_t createMode =
        replacesFile || newFileAccess == NewFileAccess::OwnerOnly ? 0600 : 0666;
    // O_EXCL: a name that happens to exist is never truncated.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (replacesFile) {
        // Another owner only for a process that may give files away (root); the group alone
        // for an owner who belongs to it.
        if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
            // Neither: the file stays ours, as any file we create is.
        }
        if (::fchmod(fd, replaced.st_mode & 0777) != 0) {
            error = errno;
            ::close(fd);
            ::unlink(tempPath.c_str());
            return nullptr;
        }
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        error = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
    }
    return file;
}

} // namespace

bool AtomicFile::open()
{
    discard();
    m_failed = false;
    m_failure = FileFailure::None;
    if (m_replacement == Replacement::KeepsTheFile) {
        const auto target = linkTarget(m_finalPath);
        if (!target) {
            m_failure = FileFailure::PathBlocked;
            return false;
        }
        // A link may lead to a device, a pipe or a directory; renaming over one of those would
        // destroy it, and there is no file to keep.
        std::error_code ec;
        const auto status = std::filesystem::status(*target, ec);
        if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            m_failure = FileFailure::PathBlocked;
            return false;
        }
        m_replacedPath = *target;
    } else {
        m_replacedPath = m_finalPath;
    }
    int error = 0;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        m_tempPath = temporaryNameFor(m_replacedPath, attempt);
        m_file = createTemporary(m_tempPath, m_replacedPath, m_replacement, m_newFileAccess, error);
        if (m_file) {
            bufferWrites();
            return true;
        }
        if (error != EEXIST)
            break; // the directory itself refuses the file
    }
    m_tempPath.clear();
    m_failure = fileFailureOf(std::error_code(error, std::generic_category()), FileStep::Create);
    return false;
}

bool AtomicFile::openPartial(const std::filesystem::path& partialPath, bool keepContents)
{
    discard();
    m_failed = false;
    m_failure = FileFailure::None;
    m_replacedPath = m_finalPath;
    const int fd = ::open(
        partialPath.c_str(),
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (keepContents ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) {
        m_failure =
            fileFailureOf(std::error_code(errno, std::generic_category()), FileStep::Create);
        return false;
    }
    struct stat status
    {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        m_failure = FileFailure::PathBlocked;
        return false;
    }
    m_file = ::fdopen(fd, keepContents ? "ab" : "wb");
    if (!m_file) {
        m_failure =
            fileFailureOf(std::error_code(errno, std::generic_category()), FileStep::Create);
        ::close(fd);
        return false;
    }
    bufferWrites();
    m_tempPath = partialPath;
    m_partial = true;
    m_keptBytes = keepContents ? static_cast<std::int64_t>(status.st_size) : 0;
    return true;
}

bool AtomicFile::commit()
{
    if (!m_file)
        return false;
    if (!finishWriting())
        return false;
    std::error_code ec;
    std::filesystem::rename(m_tempPath, m_replacedPath, ec);
    if (ec) {
        m_failure = fileFailureOf(ec, FileStep::Replace);
        discard();
        return false;
    }
    m_tempPath.clear();
    return true;
}

} // namespace platform
