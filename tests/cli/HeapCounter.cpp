// Replaces the global operator new and delete of the test program to keep
// count of the heap in use (the usable size of each block). Kept in a file of
// its own so that no caller is compiled together with the replacement.
#include "HeapCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

std::size_t inUse = 0;
std::size_t peak = 0;
std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    ++allocations;
    inUse += malloc_usable_size(block);
    if (inUse > peak) {
        peak = inUse;
    }
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        inUse -= malloc_usable_size(block);
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

// The other forms go through the two above, so that every block is counted
// and freed by the same pair (a sanitizer's own nothrow or array new would
// otherwise meet this free: std::stable_sort's buffer comes from nothrow new).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace velatrix::cli::testing {

std::size_t heapInUse() { return inUse; }
std::size_t heapAllocations() { return allocations; }
std::size_t heapPeak() { return peak; }
void resetHeapPeak() { peak = inUse; }

}  // namespace velatrix::cli::testing
