// The POSIX side of FileFailure: errno values.

#include <cerrno>

#include "platform/file_failure.h"

namespace platform {

FileFailure fileFailureOf(std::error_code error, FileStep step)
{
    if (!error)
        return FileFailure::None;
    switch (error.value()) {
    case ENAMETOOLONG:
        return FileFailure::NameTooLong;
    case ENOSPC:
    case EDQUOT:
        return FileFailure::DiskFull;
    case EFBIG:
        return FileFailure::TooLarge;
    case EROFS:
        return FileFailure::DirectoryRefused;
    case ENOENT:
    case ENOTDIR:
        // Creating a file, the directory it goes into is missing; further down the way a file
        // or a dangling link stands where a directory must.
        if (step == FileStep::Create)
            return FileFailure::DirectoryMissing;
        return FileFailure::PathBlocked;
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
        return FileFailure::PathBlocked;
    case EACCES:
    case EPERM:
        // The temporary file beside it was created, so a refused rename is the old file's own
        // doing (a sticky directory, an immutable file); elsewhere the directory refuses.
        if (step == FileStep::Replace)
            return FileFailure::FileLocked;
        return FileFailure::DirectoryRefused;
    case EBUSY:
    case ETXTBSY:
        return FileFailure::FileLocked;
    default:
        return FileFailure::IoError;
    }
}

} // namespace platform
