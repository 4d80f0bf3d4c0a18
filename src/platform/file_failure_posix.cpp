// The POSIX side of FileFailure: errno values, as the C library's calls give them.

#include "platform/file_failure.h"

#include "file_failure_errno.h"

namespace platform {

FileFailure fileFailureOf(std::error_code error, FileStep step)
{
    if (!error)
        return FileFailure::None;
    return fileFailureOfErrno(error.value(), step);
}

} // namespace platform
