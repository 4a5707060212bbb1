#pragma once

#include <optional>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// A gap-aware exponential moving average: a sample that comes more than `maxDt` seconds after
// the previous one restarts the average from itself. A plain value; not thread-safe.
struct ExponentialMovingAverage {
    explicit ExponentialMovingAverage(double alpha) : alpha(alpha) {}

    // Folds in `sample` taken at `at` and returns the new average: the sample itself when the
    // average is empty or the gap exceeds `maxDt`, else alpha × sample + (1 − alpha) × average.
    // A sample dated at or before the last update blends normally. A non-finite sample is
    // ignored: the average stays as it was and is returned (0 when there is none).
    double update(double sample, WallTime at, double maxDt);
    // The same, dated with `clock`'s present.
    double update(double sample, double maxDt, const Clock& clock) {
        return update(sample, clock.now(), maxDt);
    }

    void reset();

    double alpha;  // weight of the newest sample
    std::optional<double> value;
    std::optional<WallTime> lastUpdate;
};

}  // namespace pelmox
