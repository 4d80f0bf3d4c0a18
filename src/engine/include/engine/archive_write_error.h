#pragma once

#include <stdexcept>

namespace engine {

// A downloaded archive or an unpacked member could not be written for a reason that every later
// file would meet too (a missing or unwritable directory, a full disk, a failing device), so the
// run ends. The message names the file and the reason.
class ArchiveWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
