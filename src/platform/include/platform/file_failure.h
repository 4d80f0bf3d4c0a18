#pragma once

#include <string_view>
#include <system_error>

namespace platform {

// Why a file could not be created, written or put in place, in classes that mean the same on
// every system; each system's side maps its own error codes onto them.
enum class FileFailure
{
    None,
    NameTooLong,      // the name, or the path with it, is longer than the file system takes
    PathBlocked,      // a directory stands where the file goes, or a file where a directory must
    FileLocked,       // the file already at that name refuses to be replaced
    TooLarge,         // the file outgrows what the file system (or the process) allows one file
    DirectoryMissing, // the directory the file goes into does not exist, or is no directory
    DirectoryRefused, // the directory cannot be written (permissions, a read-only file system)
    DiskFull,         // no space, or no quota, is left
    IoError,          // the device failed, or anything not named above
};

// The step that failed; some codes mean one thing when creating a file and another when
// putting it in place.
enum class FileStep
{
    Create,          // creating a (temporary) file in its directory
    Write,           // writing or closing it
    Replace,         // renaming it over its final name
    CreateDirectory, // creating a directory on the way to the file
};

// The class of a system error at a step (an errno value on POSIX, a system error on Windows).
FileFailure fileFailureOf(std::error_code error, FileStep step);

// True when every other file bound for the same place would fail the same way, so that going
// on with the next one makes no sense: a missing or unwritable directory, a full disk, a device
// error. False for the failures tied to one file and for None.
bool failsEveryFile(FileFailure failure);

// Plain words for the log, such as "Disk full".
std::string_view describe(FileFailure failure);

} // namespace platform
