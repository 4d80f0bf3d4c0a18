// The Windows side of FileFailure: system errors of the Win32 calls, and errno values of the C
// runtime's stdio, which the writing goes through.

#include "platform/file_failure.h"

#include <windows.h>

#include "file_failure_errno.h"

namespace platform {
FileFailure fileFailureOf(std::error_code error, FileStep step)
{
    if (!error)
        return FileFailure::None;
    if (error.category() == std::generic_category())
        return fileFailureOfErrno(error.value(), step);
    switch (static_cast<DWORD>(error.value())) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_INVALID_NAME: // what NTFS says of a name over 255 units; the name rule has
                             // refused every other invalid name before
        return FileFailure::NameTooLong;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileFailure::DiskFull;
    case ERROR_FILE_TOO_LARGE:
        return FileFailure::TooLarge;
    case ERROR_WRITE_PROTECT:
        return FileFailure::DirectoryRefused;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DIRECTORY:
        // Creating a file, the directory it goes into is missing; further down the way a file
        // stands where a directory must.
        return step == FileStep::Create ? FileFailure::DirectoryMissing : FileFailure::PathBlocked;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
        return FileFailure::PathBlocked;
    case ERROR_ACCESS_DENIED:
        // The temporary file beside it was created, so a refused replacement is the old file's
        // own doing (held open by another process, its permissions); elsewhere the directory
        // refuses.
        return step == FileStep::Replace ? FileFailure::FileLocked : FileFailure::DirectoryRefused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        return FileFailure::FileLocked;
    default:
        return FileFailure::IoError;
    }
}

} // namespace platform
