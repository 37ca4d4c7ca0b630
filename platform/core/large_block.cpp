/*
 * Chooses the allocator by size: blocks from 256 KB up are 2 MB aligned and marked for huge pages,
 * smaller ones come from malloc, and both are released with free.
 */
#include "platform/core/large_block.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace kw {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = std::size_t{256} << 10;
}

void* AllocateLargeBlock(std::size_t bytes) {
    void* block = nullptr;
    if (bytes >= kLargeBlock) {
        // aligned_alloc needs a multiple of the alignment: 300 KB rounds to 2 MB, 3 MB to 4 MB.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block = std::aligned_alloc(kHugePage, rounded);
        if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        // One byte for zero, since malloc(0) may return null.
        block = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeLargeBlock(void* block) noexcept { std::free(block); }

} // namespace kw
