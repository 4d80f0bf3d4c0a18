/*
 * Classifies file failures and gives each a short English message.
 */
#include "platform/file_failure.h"

namespace platform {

// True for failures of the directory or the disk, which every other file written there would meet
// too; failures tied to one name or one file give false.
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
    // The enumerators that break land here, as does any value outside the listed ones.
    return false;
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
    // IoError and any value outside the listed enumerators share this message.
    return "I/O error";
}

} // namespace platform
