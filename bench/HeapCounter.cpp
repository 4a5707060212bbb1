/*
 * Routes plain and array new and delete through malloc and free, keeping process-wide atomic
 * totals on the way. Live and peak bytes count usable block sizes, while the requested total
 * counts the sizes callers asked for.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};
std::atomic<std::int64_t> allocations{0};
std::atomic<std::int64_t> requestedBytes{0};

void* countedAllocation(std::size_t size) {
    // malloc(0) may return null, which the next line would take for exhausted memory.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    allocations.fetch_add(1, std::memory_order_relaxed);
    requestedBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    const auto usable = static_cast<std::int64_t>(malloc_usable_size(memory));
    // fetch_add returns the total before this block, so its size is added again.
    const auto now = liveBytes.fetch_add(usable) + usable;
    auto peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // one.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return memory;
}

void countedRelease(void* memory) {
    if (memory == nullptr) return;
    // The size must be read before free, and matches what was added.
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(memory)));
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* memory) noexcept { countedRelease(memory); }
void operator delete[](void* memory) noexcept { countedRelease(memory); }
void operator delete(void* memory, std::size_t) noexcept { countedRelease(memory); }
void operator delete[](void* memory, std::size_t) noexcept { countedRelease(memory); }

namespace pelmox::bench {

std::int64_t liveHeapBytes() { return liveBytes.load(); }
// With 1000 bytes live, a 64-byte block then gives a peak of 1064.
void resetHeapPeak() { peakBytes.store(liveBytes.load()); }
std::int64_t heapPeakBytes() { return peakBytes.load(); }
std::int64_t allocationCount() { return allocations.load(); }
std::int64_t allocatedBytes() { return requestedBytes.load(); }

}  // namespace pelmox::bench
