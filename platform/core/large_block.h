// Memory for big tables that are filled straight after they are made: a
// contract's bytes and records, a grid's rows and cells. A block of 256 KB or
// more is put on huge pages, so its first touch costs one page fault per 2 MB
// instead of one per 4 KB (and a fault is dear on a virtual machine); a smaller
// block comes from malloc.
#pragma once

#include <cstddef>

namespace kw {

// Throws std::bad_alloc when the memory cannot be had. The contents are unset.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block) noexcept;

struct LargeBlockDeleter {
    void operator()(void* block) const noexcept { FreeLargeBlock(block); }
};

} // namespace kw
