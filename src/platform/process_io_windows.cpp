/*
 * Returns the process's write transfer count from its I/O counters, or nullopt when the call
 * fails.
 */
#include "process_io.h"

#include <windows.h>

namespace platform {

std::optional<std::int64_t> bytesWrittenByProcess()
{
    IO_COUNTERS counters{};
    if (!::GetProcessIoCounters(::GetCurrentProcess(), &counters))
        return std::nullopt;
    return static_cast<std::int64_t>(counters.WriteTransferCount);
}

} // namespace platform
