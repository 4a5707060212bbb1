#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Models/History/PowerSample.h"
#include "Services/HistoryMath/HistoricalPowerSeries.h"

// Bounds of every value series over a short run of samples, found in one quick pass, so that
// the downsampler goes sample by sample only over a run that could hold a new extreme.
namespace pelmox::HistoricalPowerDownsampler {

// Short enough that a run holding a new extreme is cheap to go over again while it is still in
// the cache.
inline constexpr std::size_t kRunLength = 32;

// Per series, no finite value of the run lies below `low` or above `high`. Non-finite values may
// widen them, which only costs a closer look.
struct RunBounds {
    std::array<double, kSeriesCount> low;
    std::array<double, kSeriesCount> high;
};

namespace runbounds {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Two series side by side. The bounds take (value < bound ? value : bound) lane by lane, which
// passes over NaN and is one instruction with SSE2.
#if defined(__SSE2__)
using Lanes = __m128d;
inline Lanes lanes(double first, double second) { return _mm_set_pd(second, first); }
inline Lanes lower(Lanes values, Lanes bound) { return _mm_min_pd(values, bound); }
inline Lanes higher(Lanes values, Lanes bound) { return _mm_max_pd(values, bound); }
inline void store(Lanes values, double* out) { _mm_storeu_pd(out, values); }
#else
struct Lanes {
    double first;
    double second;
};
inline Lanes lanes(double first, double second) { return {first, second}; }
inline Lanes lower(Lanes v, Lanes b) {
    return {v.first < b.first ? v.first : b.first, v.second < b.second ? v.second : b.second};
}
inline Lanes higher(Lanes v, Lanes b) {
    return {v.first > b.first ? v.first : b.first, v.second > b.second ? v.second : b.second};
}
inline void store(Lanes values, double* out) {
    out[0] = values.first;
    out[1] = values.second;
}
#endif

// Every series but the component total, two at a time; the total is bounded by its parts.
inline constexpr std::size_t kPairs = (kSeriesCount - 1) / 2;
static_assert(kPairs * 2 + 1 == kSeriesCount);

struct PairBounds {
    Lanes low[kPairs];
    Lanes high[kPairs];
};

// Series K, noting a missing component part: a total counts it as 0, which the bounds of that
// part do not cover.
template <std::size_t K>
inline double boundedValue(const PowerSample& s, bool& partMissing) {
    if constexpr (K >= 2 && K < 2 + kComponentParts) {
        const std::optional<double>& part = s.*kOptionalSeries[K - 2];
        if (part) [[likely]] return *part;
        partMissing = true;
        return kAbsent;
    } else {
        return seriesValue<K>(s);
    }
}

template <std::size_t... P>
inline void bound(PairBounds& bounds, const PowerSample& s, bool& partMissing,
                  std::index_sequence<P...>) {
    const auto boundPair = [&](std::size_t p, Lanes values) {
        bounds.low[p] = lower(values, bounds.low[p]);
        bounds.high[p] = higher(values, bounds.high[p]);
    };
    (boundPair(P, lanes(boundedValue<2 * P>(s, partMissing),
                        boundedValue<2 * P + 1>(s, partMissing))),
     ...);
}

}  // namespace runbounds

// The bounds of a run; `each` sees every sample on the way.
template <typename Each>
RunBounds boundRun(std::span<const PowerSample> run, Each&& each) {
    using namespace runbounds;
    PairBounds pairs;
    for (std::size_t p = 0; p < kPairs; ++p) {
        pairs.low[p] = lanes(kInfinity, kInfinity);
        pairs.high[p] = lanes(-kInfinity, -kInfinity);
    }
    bool partMissing = false;
    for (const PowerSample& s : run) {
        each(s);
        bound(pairs, s, partMissing, std::make_index_sequence<kPairs>{});
    }
    RunBounds bounds{};
    for (std::size_t p = 0; p < kPairs; ++p) {
        store(pairs.low[p], &bounds.low[2 * p]);
        store(pairs.high[p], &bounds.high[2 * p]);
    }
    // A total adds its parts in this order and rounding keeps order, so the sums of the parts'
    // bounds bound every total whose parts are all present.
    double totalLow = 0;
    double totalHigh = 0;
    for (std::size_t p = 2; p < 2 + kComponentParts; ++p) {
        totalLow += bounds.low[p];
        totalHigh += bounds.high[p];
    }
    bounds.low.back() = partMissing ? -kInfinity : totalLow;
    bounds.high.back() = partMissing ? kInfinity : totalHigh;
    return bounds;
}

}  // namespace pelmox::HistoricalPowerDownsampler
