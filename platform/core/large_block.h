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

// For a std::vector of such a table.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargeBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { FreeLargeBlock(p); }
    template <typename U>
    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator<U>&) { return true; }
};

} // namespace kw
