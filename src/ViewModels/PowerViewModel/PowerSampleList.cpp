/*
 * Implements the list as chunks behind shared pointers, where appending builds a new State that
 * points at the old chunks. Reading maps an index through `offset` to a chunk and a slot.
 * Appending searches for the cutoff, leaves out the whole chunks before it, and copies the last
 * chunk only if that has room.
 */
#include "ViewModels/PowerViewModel/PowerSampleList.h"

#include <algorithm>
#include <utility>

namespace pelmox {

using Chunk = std::vector<PowerSample>;

// Every chunk but the last holds chunkCapacity samples; the first `offset` of the first chunk
// are no longer part of the list.
struct PowerSampleList::State {
    std::vector<std::shared_ptr<const Chunk>> chunks;
    // Stays below chunkCapacity, since a chunk wholly out of the window is removed; the skipped
    // samples remain in memory until their chunk goes.
    std::size_t offset = 0;
    std::size_t size = 0;
};

namespace {

std::shared_ptr<const Chunk> chunkOf(Chunk samples) {
    return std::make_shared<const Chunk>(std::move(samples));
}

}  // namespace

PowerSampleList::PowerSampleList(const std::vector<PowerSample>& samples) {
    // The empty list is a null state_, which size() reads as 0. By contrast, 70 samples make
    // chunks of 32, 32 and 6.
    if (samples.empty()) return;
    auto state = std::make_shared<State>();
    for (std::size_t start = 0; start < samples.size(); start += chunkCapacity) {
        const std::size_t stop = std::min(start + chunkCapacity, samples.size());
        state->chunks.push_back(
            chunkOf(Chunk(samples.begin() + static_cast<std::ptrdiff_t>(start),
                          samples.begin() + static_cast<std::ptrdiff_t>(stop))));
    }
    state->size = samples.size();
    state_ = std::move(state);
}

std::size_t PowerSampleList::size() const {
    return state_ ? state_->size : 0;
}

const PowerSample& PowerSampleList::operator[](std::size_t index) const {
    // Offset 5 and index 30 give position 35: chunk 1, slot 3.
    const std::size_t position = state_->offset + index;
    return (*state_->chunks[position / chunkCapacity])[position % chunkCapacity];
}

std::size_t PowerSampleList::firstAtOrAfter(WallTime cutoff) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if ((*this)[middle].timestamp < cutoff) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

PowerSampleList PowerSampleList::appending(const PowerSample& sample, WallTime cutoff) const {
    auto next = std::make_shared<State>();
    const std::size_t dropped = firstAtOrAfter(cutoff);
    // False when the list is empty or every sample is older than the cutoff; the new list then
    // starts afresh and a null state_ is not touched.
    if (dropped < size()) {
        // Whole chunks that left the window go; the rest are shared.
        const std::size_t start = state_->offset + dropped;
        next->chunks.assign(
            state_->chunks.begin() + static_cast<std::ptrdiff_t>(start / chunkCapacity),
            state_->chunks.end());
        // With offset 5 and 60 samples dropped, start is 65: chunks 0 and 1 go and the new offset
        // is 1.
        next->offset = start % chunkCapacity;
        next->size = size() - dropped;
    }
    if (next->chunks.empty() || next->chunks.back()->size() == chunkCapacity) {
        next->chunks.push_back(chunkOf(Chunk{sample}));
    } else {
        // Other lists may hold this chunk, so the sample goes into a copy that replaces it in the
        // new index alone.
        const Chunk& shared = *next->chunks.back();
        Chunk last;
        last.reserve(chunkCapacity);
        last.assign(shared.begin(), shared.end());
        last.push_back(sample);
        next->chunks.back() = chunkOf(std::move(last));
    }
    ++next->size;
    return PowerSampleList(std::move(next));
}

std::vector<PowerSample> PowerSampleList::toVector() const {
    return {begin(), end()};
}

}  // namespace pelmox
