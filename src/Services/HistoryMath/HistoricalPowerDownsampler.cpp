#include "Services/HistoryMath/HistoricalPowerDownsampler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "Platform/Values/NumericConversion.h"
#include "Services/HistoryMath/HistoricalPowerSeries.h"
#include "Services/HistoryMath/SampleRunBounds.h"

namespace pelmox::HistoricalPowerDownsampler {
// Named, not anonymous: OnePassSelection::State, which has linkage, holds these types.
namespace scan {

using Index = std::size_t;

constexpr std::int64_t kSamplesPerExtremeBucket = 34;
constexpr auto kGap = std::chrono::seconds(300);  // the history's pause length, compared exactly
constexpr Index kNone = std::numeric_limits<Index>::max();

bool gapBetween(const PowerSample& previous, const PowerSample& sample) {
    return sample.timestamp - previous.timestamp > kGap;
}

struct CandidateSets {
    std::vector<Index> gap;
    std::vector<Index> state;
    std::vector<Index> quality;
    std::vector<Index> direction;
    std::vector<Index> any;  // the union of the four
};

// Pairs arrive in ascending order, so a shared index can only repeat at the back. Inlined: a
// series whose state flips every few samples calls it for a good share of its samples.
[[gnu::always_inline]] inline void addPair(std::vector<Index>& set, Index i) {
    if (set.empty() || set.back() != i - 1) set.push_back(i - 1);
    set.push_back(i);
}

// What the pair checks need of the sample before: a copy, so that it need not stay in memory.
struct PairFields {
    WallTime timestamp;
    bool isCharging = false;
    bool externalConnected = false;
    HistoricalValueQuality componentQuality{};
    HistoricalValueQuality systemPowerQuality{};
    HistoricalValueQuality wallEstimateQuality{};
    int direction = 0;

    static PairFields of(const PowerSample& s) {
        return {s.timestamp,          s.isCharging,          s.externalConnected,
                s.componentQuality,   s.systemPowerQuality,  s.wallEstimateQuality,
                batteryDirection(s.wattage)};
    }
};

int directionOf(const PairFields& fields) {
    return fields.direction;
}
int directionOf(const PowerSample& sample) {
    return batteryDirection(sample.wattage);
}

// The structural candidate sets and gap bits, one adjacent pair at a time.
struct PairScanner {
    explicit PairScanner(std::size_t n) : gaps(n) {}

    void add(const PowerSample& sample) {
        const Index i = next++;
        const PairFields fields = PairFields::of(sample);
        if (i == 0) {
            if (sample.precededByGap) gaps.insert(0);
        } else {
            record(previous, fields, i);
        }
        previous = fields;
    }

    // Sample i, which follows `before` in memory, where changes() found something to record:
    // compared in place, without copying fields.
    void addChanged(const PowerSample& before, const PowerSample& sample, Index i) {
        record(before, sample, i);
    }

    // Pair (i - 1, i); pairs come in ascending order, so `any` grows as the union of the sets.
    template <typename Before, typename Sample>
    void record(const Before& a, const Sample& b, Index i) {
        bool recorded = false;
        const auto note = [&](std::vector<Index>& set) {
            addPair(set, i);
            recorded = true;
        };
        if (b.timestamp - a.timestamp > kGap) {
            gaps.insert(i);
            note(sets.gap);
        }
        if (a.isCharging != b.isCharging || a.externalConnected != b.externalConnected) {
            note(sets.state);
        }
        if (a.componentQuality != b.componentQuality ||
            a.systemPowerQuality != b.systemPowerQuality ||
            a.wallEstimateQuality != b.wallEstimateQuality) {
            note(sets.quality);
        }
        const int from = directionOf(a);
        const int to = directionOf(b);
        if (from != 0 && to != 0 && from != to) note(sets.direction);
        if (recorded) addPair(sets.any, i);
    }

    // After addChanged(), so that add() can follow: `last` was sample `nextIndex` - 1.
    void resumeAfter(const PowerSample& last, Index nextIndex) {
        previous = PairFields::of(last);
        next = nextIndex;
    }

    // False when add() would record nothing for this pair, which is nearly always. Worked out
    // without branches on the two samples themselves, so that data whose state flips every few
    // samples costs no mispredictions.
    static bool changes(const PowerSample& before, const PowerSample& sample) {
        const bool gap = sample.timestamp - before.timestamp > kGap;
        const bool state = (before.isCharging != sample.isCharging) |
                           (before.externalConnected != sample.externalConnected);
        const bool quality = (before.componentQuality != sample.componentQuality) |
                             (before.systemPowerQuality != sample.systemPowerQuality) |
                             (before.wallEstimateQuality != sample.wallEstimateQuality);
        const bool direction = batteryDirection(before.wattage) != batteryDirection(sample.wattage);
        return gap | state | quality | direction;
    }

    IndexSelection gaps;  // as a bit set: sample i has `precededByGap` after marking
    CandidateSets sets;
    PairFields previous;
    Index next = 0;
};

// How many of `restSize` candidates to take, and the position of the j-th: round((size - 1) *
// j / (k - 1)), halves away from zero, so the first and the last are always taken. E.g. k = 3 of
// 5 takes positions 0, 2, 4; k = 1 takes the middle one, position size / 2.
std::int64_t evenCount(const IndexSelection& selected, std::size_t restSize,
                       std::int64_t maximumAdded, std::int64_t hardLimit) {
    const std::int64_t room = hardLimit - static_cast<std::int64_t>(selected.size());
    const std::int64_t k = std::min(room, maximumAdded);
    if (k < 1 || restSize == 0) return 0;
    return std::min<std::int64_t>(k, static_cast<std::int64_t>(restSize));
}

Index evenPosition(std::size_t restSize, std::int64_t k, std::int64_t j) {
    if (static_cast<std::uint64_t>(k) >= restSize) return static_cast<Index>(j);
    if (k == 1) return restSize / 2;
    const double position =
        static_cast<double>(restSize - 1) * static_cast<double>(j) / static_cast<double>(k - 1);
    return static_cast<Index>(roundedInteger<std::int64_t>(position).value_or(0));
}

// The even fill over `size` candidates, `at(position)` being the index at a position and
// `taken` the positions already selected (ascending, few): maps positions among the rest to
// positions by stepping over the taken ones, instead of listing the whole rest.
template <typename At>
void addEvenlyAmong(IndexSelection& selected, std::size_t size, const std::vector<Index>& taken,
                    At&& at, std::int64_t maximumAdded, std::int64_t hardLimit) {
    const std::size_t restSize = size - taken.size();
    const std::int64_t k = evenCount(selected, restSize, maximumAdded, hardLimit);
    std::size_t skipped = 0;
    for (std::int64_t j = 0; j < k; ++j) {
        const Index position = evenPosition(restSize, k, j);
        while (skipped < taken.size() && taken[skipped] <= position + skipped) ++skipped;
        selected.insert(at(position + skipped));
    }
}

void addEvenlyFromAll(IndexSelection& selected, std::int64_t maximumAdded, std::int64_t hardLimit) {
    addEvenlyAmong(selected, selected.inputSize(), selected.ascending(),
                   [](Index position) { return position; }, maximumAdded, hardLimit);
}

// Smallest and largest finite value of one series in one bucket; strict comparisons keep the
// earliest index on ties. NaN fails both comparisons, so only a would-be extreme pays for the
// check against infinities.
struct Extreme {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    Index lowIndex = kNone;
    Index highIndex = kNone;

    // A new extreme is rare once a bucket is under way: the usual path falls straight through.
    void see(double value, Index index) {
        if (value < low) [[unlikely]] {
            if (std::isfinite(value)) {
                low = value;
                lowIndex = index;
            }
        }
        if (value > high) [[unlikely]] {
            if (std::isfinite(value)) {
                high = value;
                highIndex = index;
            }
        }
    }
};

using Extremes = std::array<Extreme, kSeriesCount>;

// Every series is tracked; the caller keeps the first S.
template <std::size_t... K>
void seeSeries(Extremes& extremes, const PowerSample& s, Index index, std::index_sequence<K...>) {
    (extremes[K].see(seriesValue<K>(s), index), ...);
}

void seeEverySeries(Extremes& extremes, const PowerSample& s, Index index) {
    seeSeries(extremes, s, index, std::make_index_sequence<kSeriesCount>{});
}

// Series K of consecutive samples, one by one, from index `first` on.
template <std::size_t K>
void seeRun(Extreme& extreme, std::span<const PowerSample> run, Index first) {
    for (std::size_t i = 0; i < run.size(); ++i) extreme.see(seriesValue<K>(run[i]), first + i);
}

using SeeRun = void (*)(Extreme&, std::span<const PowerSample>, Index);
template <std::size_t... K>
constexpr std::array<SeeRun, sizeof...(K)> seeRunTable(std::index_sequence<K...>) {
    return {&seeRun<K>...};
}
constexpr auto kSeeRun = seeRunTable(std::make_index_sequence<kSeriesCount>{});

// Goes over the run sample by sample in the series whose bounds pass the segment's extremes:
// only a value strictly beyond can change one (ties keep the earlier index). NaN bounds are
// looked at too.
void seeWhereBoundsPass(Extremes& segment, const RunBounds& bounds,
                        std::span<const PowerSample> run, Index first) {
    for (std::size_t k = 0; k < kSeriesCount; ++k) {
        if (!(bounds.low[k] >= segment[k].low) || !(bounds.high[k] <= segment[k].high))
            [[unlikely]] {
            kSeeRun[k](segment[k], run, first);
        }
    }
}

// Bucket b covers [floor(w * b), min(n, ceil(w * (b + 1)))) with w = n / B; neighbouring
// buckets may share an index.
std::pair<Index, Index> bucketRange(std::size_t n, std::int64_t buckets, std::int64_t b) {
    const double width = static_cast<double>(n) / static_cast<double>(buckets);
    const double lower = std::floor(width * static_cast<double>(b));
    const double upper = std::ceil(width * static_cast<double>(b + 1));
    const auto lo = truncatedInteger<std::int64_t>(lower).value_or(0);
    const auto hi = truncatedInteger<std::int64_t>(upper).value_or(0);
    return {static_cast<Index>(std::max<std::int64_t>(lo, 0)),
            std::min(n, static_cast<Index>(std::max<std::int64_t>(hi, 0)))};
}

std::int64_t extremeBucketCount(std::int64_t remaining) {
    return remaining < kSamplesPerExtremeBucket ? 1 : remaining / kSamplesPerExtremeBucket;
}

// Two indices per series per bucket: B * S * 2 never exceeds `remaining`.
std::size_t extremeSeriesCount(std::int64_t remaining, std::int64_t buckets) {
    const std::int64_t perBucket = std::max<std::int64_t>(remaining / (2 * buckets), 1);
    return static_cast<std::size_t>(std::min<std::int64_t>(perBucket, kSeriesCount));
}

// Structural points may take three quarters of the budget; the rest keeps the extremes.
std::int64_t structuralBudget(std::int64_t limit) { return std::max<std::int64_t>(limit * 3 / 4, 2); }

// Everything but the extremes: first and last, the structural sets, and after `addExtremes`
// (given what remains of the budget) the even fill.
template <typename AddExtremes>
IndexSelection choose(std::size_t n, std::int64_t limit, const CandidateSets& sets,
                      AddExtremes&& addExtremesOf) {
    IndexSelection selected(n);
    selected.insert(0);
    selected.insert(n - 1);
    const std::int64_t structural = structuralBudget(limit);
    const auto share = [&](std::int64_t numerator, std::int64_t denominator) {
        return std::max<std::int64_t>(limit * numerator / denominator, 2);
    };
    addEvenly(selected, sets.gap, share(3, 10), structural);
    addEvenly(selected, sets.state, share(3, 20), structural);
    addEvenly(selected, sets.quality, share(1, 5), structural);
    addEvenly(selected, sets.direction, share(1, 10), structural);
    addEvenly(selected, sets.any, structural - static_cast<std::int64_t>(selected.size()),
              structural);

    const std::int64_t remaining = limit - static_cast<std::int64_t>(selected.size());
    if (remaining >= 2) {
        addExtremesOf(selected, remaining);
        addEvenlyFromAll(selected, limit - static_cast<std::int64_t>(selected.size()), limit);
    }
    return selected;
}

// The selected indices in order; each later one carries any gap since the previous one.
std::vector<OnePassSelection::Pick> picksOf(const IndexSelection& selected,
                                            const IndexSelection& gaps) {
    std::vector<OnePassSelection::Pick> picks;
    picks.reserve(selected.size());
    std::optional<Index> previous;
    for (Index index : selected.ascending()) {
        const bool gap = gaps.anyIn(previous ? *previous + 1 : index, index + 1);
        picks.push_back({index, gap});
        previous = index;
    }
    return picks;
}

std::vector<PowerSample> materialize(const std::vector<OnePassSelection::Pick>& picks,
                                     std::span<const PowerSample> samples) {
    std::vector<PowerSample> result;
    result.reserve(picks.size());
    for (const auto& pick : picks) {
        result.push_back(samples[pick.index]);
        result.back().precededByGap = pick.precededByGap;
    }
    return result;
}

// The budget's possible bucket counts give at most this many segments to track in one pass;
// beyond it (budgets of over a thousand points) a second pass costs less.
constexpr std::size_t kMaxExtremeSegments = 4096;

// Every boundary of every extreme bucket that a budget of `limit` can lead to over n samples:
// whatever the structural step leaves, each bucket is a run of consecutive segments.
std::vector<Index> extremeCuts(std::size_t n, std::int64_t limit) {
    const std::int64_t lowest = std::max<std::int64_t>(limit - structuralBudget(limit), 2);
    const std::int64_t highest = limit - 2;
    std::vector<Index> cuts{0, n};
    if (highest < 2) return cuts;
    for (std::int64_t buckets = extremeBucketCount(lowest); buckets <= extremeBucketCount(highest);
         ++buckets) {
        for (std::int64_t b = 0; b < buckets; ++b) {
            const auto [lo, hi] = bucketRange(n, buckets, b);
            cuts.push_back(lo);
            cuts.push_back(hi);
        }
        if (cuts.size() > 2 * kMaxExtremeSegments) break;
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// Takes `part`'s extremes where they are strictly beyond `into`'s: with parts merged in order,
// the earliest index still wins a tie.
void merge(Extreme& into, const Extreme& part) {
    if (part.lowIndex != kNone && part.low < into.low) {
        into.low = part.low;
        into.lowIndex = part.lowIndex;
    }
    if (part.highIndex != kNone && part.high > into.high) {
        into.high = part.high;
        into.highIndex = part.highIndex;
    }
}

}  // namespace scan

using namespace scan;

void IndexSelection::insert(std::size_t index) {
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    std::uint64_t& word = words_[index / 64];
    if (word & bit) return;
    word |= bit;
    ++count_;
}

bool IndexSelection::anyIn(std::size_t first, std::size_t end) const {
    if (first >= end) return false;
    const std::size_t last = end - 1;
    const auto from = [](std::size_t bit) { return ~std::uint64_t{0} << (bit % 64); };
    const auto upTo = [](std::size_t bit) { return ~std::uint64_t{0} >> (63 - bit % 64); };
    if (first / 64 == last / 64) return (words_[first / 64] & from(first) & upTo(last)) != 0;
    if (words_[first / 64] & from(first)) return true;
    for (std::size_t w = first / 64 + 1; w < last / 64; ++w) {
        if (words_[w] != 0) return true;
    }
    return (words_[last / 64] & upTo(last)) != 0;
}

std::vector<std::size_t> IndexSelection::ascending() const {
    std::vector<std::size_t> indices;
    indices.reserve(count_);
    for (std::size_t w = 0; w < words_.size(); ++w) {
        for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
            indices.push_back(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
    return indices;
}

std::vector<PowerSample> markingGaps(std::vector<PowerSample> samples) {
    for (Index i = 1; i < samples.size(); ++i) {
        samples[i].precededByGap = gapBetween(samples[i - 1], samples[i]);
    }
    return samples;
}

int batteryDirection(double wattage) {
    return static_cast<int>(wattage > 0.5) - static_cast<int>(wattage < -0.5);
}

void addEvenly(IndexSelection& selected, std::span<const std::size_t> candidates,
               std::int64_t maximumAdded, std::int64_t hardLimit) {
    // The selection is small next to a candidate set of a choppy series: find its members there.
    std::vector<Index> taken;
    for (Index index : selected.ascending()) {
        const auto found = std::lower_bound(candidates.begin(), candidates.end(), index);
        if (found != candidates.end() && *found == index) {
            taken.push_back(static_cast<Index>(found - candidates.begin()));
        }
    }
    addEvenlyAmong(selected, candidates.size(), taken,
                   [&](Index position) { return candidates[position]; }, maximumAdded, hardLimit);
}

void addExtremes(IndexSelection& selected, std::span<const PowerSample> samples,
                 std::int64_t remaining) {
    if (remaining < 1 || samples.empty()) return;
    const std::int64_t buckets = extremeBucketCount(remaining);
    const std::size_t seriesCount = extremeSeriesCount(remaining, buckets);
    for (std::int64_t b = 0; b < buckets; ++b) {
        const auto [lo, hi] = bucketRange(samples.size(), buckets, b);
        Extremes extremes{};
        for (Index i = lo; i < hi; ++i) seeEverySeries(extremes, samples[i], i);
        for (std::size_t s = 0; s < seriesCount; ++s) {
            if (extremes[s].lowIndex != kNone) selected.insert(extremes[s].lowIndex);
            if (extremes[s].highIndex != kNone) selected.insert(extremes[s].highIndex);
        }
    }
}

namespace {

// How many samples ahead the pass asks for memory. A sample spans several cache lines and the
// pass does more per sample than the hardware's look-ahead covers: without it the pass waits
// on memory much longer than one that merely reads the values.
constexpr std::size_t kPrefetchAhead = 16;
constexpr std::size_t kCacheLine = 64;

// Every cache line that the sample lies on, its last byte's included.
void prefetch(const PowerSample& sample) {
    const auto* bytes = reinterpret_cast<const char*>(&sample);
    for (std::size_t at = 0; at < sizeof(PowerSample); at += kCacheLine) {
        __builtin_prefetch(bytes + at);
    }
    __builtin_prefetch(bytes + sizeof(PowerSample) - 1);
}

}  // namespace

struct OnePassSelection::State {
    State(std::size_t count, std::int64_t maxPoints)
        : n(count), limit(std::max<std::int64_t>(maxPoints, 2)), cuts(extremeCuts(count, limit)),
          segments(cuts.size() - 1), pairs(count) {}

    std::size_t n;
    std::int64_t limit;
    std::vector<Index> cuts;  // ascending, 0 and n included
    std::vector<Extremes> segments;
    std::size_t segment = 0;  // the segment of the next sample
    PairScanner pairs;
};

OnePassSelection::OnePassSelection(std::size_t count, std::int64_t maxPoints)
    : state_(std::make_unique<State>(count, maxPoints)) {
    available_ = state_->segments.size() <= kMaxExtremeSegments &&
                 static_cast<std::uint64_t>(state_->limit) < count;
    if (!available_) state_->segments.clear();
}

OnePassSelection::~OnePassSelection() = default;

void OnePassSelection::add(const PowerSample& sample) {
    State& state = *state_;
    if (!available_ || added_ >= state.n) return;
    const Index i = added_++;
    state.pairs.add(sample);
    while (i >= state.cuts[state.segment + 1]) ++state.segment;
    seeEverySeries(state.segments[state.segment], sample, i);
}

void OnePassSelection::add(std::span<const PowerSample> samples) {
    if (!available_) return;
    State& state = *state_;
    samples = samples.first(std::min(samples.size(), state.n - added_));
    const PowerSample* before = nullptr;  // the sample before, when it is in `samples`
    for (std::size_t at = 0; at < samples.size();) {
        const Index first = added_;
        while (first >= state.cuts[state.segment + 1]) ++state.segment;
        const std::size_t length = std::min(
            {kRunLength, samples.size() - at, state.cuts[state.segment + 1] - first});
        const auto run = samples.subspan(at, length);
        // Offsets in the run of the samples that change something against the one before,
        // noted without a branch and recorded after the run.
        std::array<std::uint32_t, kRunLength> changed;
        std::size_t changedCount = 0;
        std::uint32_t offset = 0;
        const RunBounds bounds = boundRun(run, [&](const PowerSample& sample) {
            if (at + offset + kPrefetchAhead < samples.size()) {
                prefetch(samples[at + offset + kPrefetchAhead]);
            }
            if (before != nullptr) [[likely]] {
                changed[changedCount] = offset;
                changedCount += PairScanner::changes(*before, sample) ? 1 : 0;
            } else {
                state.pairs.add(sample);
            }
            before = &sample;
            ++offset;
        });
        for (std::size_t c = 0; c < changedCount; ++c) {
            const std::size_t inSamples = at + changed[c];
            state.pairs.addChanged(samples[inSamples - 1], samples[inSamples], first + changed[c]);
        }
        seeWhereBoundsPass(state.segments[state.segment], bounds, run, first);
        added_ += length;
        at += length;
    }
    if (!samples.empty()) state.pairs.resumeAfter(samples.back(), added_);
}

std::vector<OnePassSelection::Pick> OnePassSelection::finish() const {
    const State& state = *state_;
    if (!available_ || added_ != state.n) return {};
    const auto extremes = [&](IndexSelection& selected, std::int64_t remaining) {
        const std::int64_t buckets = extremeBucketCount(remaining);
        const std::size_t seriesCount = extremeSeriesCount(remaining, buckets);
        for (std::int64_t b = 0; b < buckets; ++b) {
            const auto [lo, hi] = bucketRange(state.n, buckets, b);
            if (lo >= hi) continue;
            // The cuts hold every bucket boundary: [lo, hi) is a run of whole segments.
            const auto first = std::lower_bound(state.cuts.begin(), state.cuts.end(), lo);
            const auto last = std::lower_bound(state.cuts.begin(), state.cuts.end(), hi);
            Extremes bucket{};
            for (auto cut = first; cut != last; ++cut) {
                const Extremes& part = state.segments[static_cast<std::size_t>(cut - state.cuts.begin())];
                for (std::size_t s = 0; s < seriesCount; ++s) merge(bucket[s], part[s]);
            }
            for (std::size_t s = 0; s < seriesCount; ++s) {
                if (bucket[s].lowIndex != kNone) selected.insert(bucket[s].lowIndex);
                if (bucket[s].highIndex != kNone) selected.insert(bucket[s].highIndex);
            }
        }
    };
    return picksOf(choose(state.n, state.limit, state.pairs.sets, extremes), state.pairs.gaps);
}

// Worked example, 86,400 samples to 240 points: first and last; up to 72 gap, 36 state, 48
// quality and 24 direction points, then their union, all within 180; with, say, 20 structural
// points the remaining 220 give 6 buckets × 17 series × (min, max) extremes, and even spacing
// fills what is left up to 240.
std::vector<PowerSample> downsample(std::span<const PowerSample> samples, std::int64_t maxPoints) {
    const std::int64_t limit = std::max<std::int64_t>(maxPoints, 2);
    const std::size_t n = samples.size();
    if (static_cast<std::uint64_t>(limit) >= n) {
        return markingGaps(std::vector<PowerSample>(samples.begin(), samples.end()));
    }
    // One pass over the records, which are large: reading them is most of the cost.
    OnePassSelection onePass(n, limit);
    if (onePass.available()) {
        onePass.add(samples);
        return materialize(onePass.finish(), samples);
    }
    return downsampleInTwoPasses(samples, limit);
}

std::vector<PowerSample> downsampleInTwoPasses(std::span<const PowerSample> samples,
                                               std::int64_t maxPoints) {
    const std::int64_t limit = std::max<std::int64_t>(maxPoints, 2);
    const std::size_t n = samples.size();
    if (static_cast<std::uint64_t>(limit) >= n) {
        return markingGaps(std::vector<PowerSample>(samples.begin(), samples.end()));
    }
    PairScanner pairs(n);
    for (const PowerSample& sample : samples) pairs.add(sample);
    const auto extremes = [&](IndexSelection& selected, std::int64_t remaining) {
        addExtremes(selected, samples, remaining);
    };
    return materialize(picksOf(choose(n, limit, pairs.sets, extremes), pairs.gaps), samples);
}

}  // namespace pelmox::HistoricalPowerDownsampler
