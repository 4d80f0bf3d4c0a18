#include "platform/memory_hint.h"

namespace platform {

// Windows has no transparent huge pages: large pages are asked for when memory is allocated
// (VirtualAlloc with MEM_LARGE_PAGES) and need the "Lock pages in memory" privilege, which the
// program should not demand. The hint is declined.
void preferHugePages(void* data, std::size_t size)
{
    (void)data;
    (void)size;
}

} // namespace platform
