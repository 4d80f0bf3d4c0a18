#include "platform/file_failure.h"

#include <cerrno>

#include "file_failure_errno.h"

namespace platform {

bool failsEveryFile(FileFailure failure)
{
    switch (failure) {
    case FileFailure::DirectoryMissing:
    case FileFailure::DirectoryRefused:
    case FileFailure::DiskFull:
    case FileFailure::IoError:
        return true;
    case FileFailure::None:
    case FileFailure::NameTooLong:
    case FileFailure::PathBlocked:
    case FileFailure::FileLocked:
    case FileFailure::TooLarge:
        break;
    }
    return false;
}

FileFailure fileFailureOfErrno(int value, FileStep step)
{
    switch (value) {
    case ENAMETOOLONG:
        return FileFailure::NameTooLong;
    case ENOSPC:
#ifdef EDQUOT // not in every C runtime's errno.h
    case EDQUOT:
#endif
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
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return FileFailure::FileLocked;
    default:
        return FileFailure::IoError;
    }
}

std::string_view describe(FileFailure failure)
{
    switch (failure) {
    case FileFailure::None:
        return "No error";
    case FileFailure::NameTooLong:
        return "File name too long";
    case FileFailure::PathBlocked:
        return "Another file or directory stands in the way";
    case FileFailure::FileLocked:
        return "The existing file cannot be replaced";
    case FileFailure::TooLarge:
        return "File too large";
    case FileFailure::DirectoryMissing:
        return "Directory does not exist";
    case FileFailure::DirectoryRefused:
        return "Directory cannot be written";
    case FileFailure::DiskFull:
        return "Disk full";
    case FileFailure::IoError:
        break;
    }
    return "I/O error";
}

} // namespace platform
