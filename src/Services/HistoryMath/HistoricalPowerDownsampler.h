#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Models/History/PowerSample.h"

namespace pelmox {

// Reduces a long series of power samples to a point budget for the charts while keeping what a
// reader would miss: the first and last sample, gap boundaries, power-state, quality and
// charge-direction changes (together at most three quarters of the budget), and the per-bucket
// extremes of every value series; even spacing fills the rest. Stateless and pure; runs on the
// caller's thread.
namespace HistoricalPowerDownsampler {

// Samples in ascending time order in, at most max(maxPoints, 2) copies out, in the same order.
// Each copy's `precededByGap` tells whether a gap of more than 300 s lies anywhere between it and
// the previous returned sample, so a gap among dropped samples shows at the next kept one. A
// series that fits the budget comes back whole, gap-marked.
std::vector<PowerSample> downsample(std::span<const PowerSample> samples, std::int64_t maxPoints);

// The selection of downsample() worked out in one pass over samples fed in order, so that a
// reader can thin rows as it steps them without holding them all: per sample it keeps a gap
// bit and the changes that the structural sets need, and per segment of the extreme buckets
// that the budget can lead to, the running extremes of every value series. Not thread-safe.
class OnePassSelection {
  public:
    struct Pick {
        std::size_t index;
        bool precededByGap;  // the flag that the copy of this sample gets
    };

    // For `count` samples, more than max(maxPoints, 2).
    OnePassSelection(std::size_t count, std::int64_t maxPoints);
    ~OnePassSelection();
    OnePassSelection(const OnePassSelection&) = delete;
    OnePassSelection& operator=(const OnePassSelection&) = delete;

    // False when the budget allows so many bucket layouts that tracking their segments would
    // cost more than a second pass: the caller then holds the samples and calls downsample().
    bool available() const { return available_; }

    // The next sample, in ascending time order; at most `count` of them.
    void add(const PowerSample& sample);
    // The next samples, as if added one by one, but faster: each short run of samples gets its
    // bounds per series first, and only a run that could hold a new extreme is looked at
    // sample by sample.
    void add(std::span<const PowerSample> samples);
    std::size_t added() const { return added_; }

    // The chosen samples in ascending order, once `count` samples were added.
    std::vector<Pick> finish() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    bool available_ = true;
    std::size_t added_ = 0;
};

// --- The steps below are exposed for tests. ---

// The same selection with the extremes found by a second pass over the samples, after the
// structural step: what downsample() does when the budget is too large for one pass.
std::vector<PowerSample> downsampleInTwoPasses(std::span<const PowerSample> samples,
                                               std::int64_t maxPoints);

// Every sample after the first gets `precededByGap` = (more than 300 s after the one before);
// the first keeps its flag.
std::vector<PowerSample> markingGaps(std::vector<PowerSample> samples);

// +1 above 0.5 W (charging), -1 below -0.5 W (discharging), 0 in between.
int batteryDirection(double wattage);

// The indices of the input chosen so far, as a bit set.
class IndexSelection {
  public:
    explicit IndexSelection(std::size_t inputSize)
        : inputSize_(inputSize), words_((inputSize + 63) / 64, 0) {}

    std::size_t inputSize() const { return inputSize_; }
    std::size_t size() const { return count_; }
    bool contains(std::size_t index) const { return (words_[index / 64] >> (index % 64)) & 1U; }
    void insert(std::size_t index);
    // Whether any index in [first, end) is chosen.
    bool anyIn(std::size_t first, std::size_t end) const;
    std::vector<std::size_t> ascending() const;

  private:
    std::size_t inputSize_;
    std::vector<std::uint64_t> words_;
    std::size_t count_ = 0;
};

// Adds up to min(hardLimit - selected.size(), maximumAdded) of the not yet selected
// `candidates` (ascending), spread evenly so that the first and last of them are included.
void addEvenly(IndexSelection& selected, std::span<const std::size_t> candidates,
               std::int64_t maximumAdded, std::int64_t hardLimit);

// Selects the index of the smallest and of the largest finite value (earliest on ties) of each
// value series in each bucket. `remaining` budget points decide how many buckets and series take
// part; at most `remaining` indices are added.
void addExtremes(IndexSelection& selected, std::span<const PowerSample> samples,
                 std::int64_t remaining);

}  // namespace HistoricalPowerDownsampler
}  // namespace pelmox
