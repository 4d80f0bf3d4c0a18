/*
 * Asks the kernel to back the whole 2 MiB-aligned pages inside a block with huge pages, where the
 * system defines MADV_HUGEPAGE; elsewhere it does nothing.
 */
#include "platform/memory_hint.h"

#include <cstdint>

#include <sys/mman.h>

namespace platform {

void preferHugePages(void* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // begin is rounded up and the end down to 2 MiB: a block at 0x100000 of 0x500000 bytes gives
    // 0x200000 to 0x600000.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    // A block that holds no whole huge page gets no advice.
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace platform
