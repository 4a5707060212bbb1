#pragma once

// Counts the live and peak bytes, and the number, of everything allocated with operator new in
// the program that links HeapCounter.cpp (which replaces the global operator new and delete).

#include <cstdint>

namespace pelmox::bench {

std::int64_t liveHeapBytes();

// Peak heap above what is live when it starts, of everything that `work` allocates.
template <typename Work>
std::int64_t peakHeapOf(Work&& work);

void resetHeapPeak();
std::int64_t heapPeakBytes();

// Allocations made with operator new so far, and bytes asked for by them.
std::int64_t allocationCount();
std::int64_t allocatedBytes();

template <typename Work>
std::int64_t peakHeapOf(Work&& work) {
    const std::int64_t base = liveHeapBytes();
    resetHeapPeak();
    work();
    return heapPeakBytes() - base;
}

}  // namespace pelmox::bench
