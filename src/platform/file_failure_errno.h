#pragma once

#include "platform/file_failure.h"

namespace platform {

// The class of an errno value at a step: what the POSIX calls give, and on Windows the C
// runtime's stdio, which the writing goes through there too.
FileFailure fileFailureOfErrno(int value, FileStep step);

} // namespace platform
