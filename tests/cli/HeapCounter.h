#pragma once
// The test program's heap in use, counted by the global operator new and
// delete that HeapCounter.cpp replaces. Single-threaded use only.

#include <cstddef>

namespace velatrix::cli::testing {

std::size_t heapInUse();
// Blocks allocated since the program started.
std::size_t heapAllocations();
// The most heap in use since the last resetHeapPeak().
std::size_t heapPeak();
void resetHeapPeak();

}  // namespace velatrix::cli::testing
