#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Models/History/PowerSample.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class DailyMetricsStore;
class PelmoxDatabasePrivate;

// The power samples: one row per reading, written after a plausibility check, read back
// thinned to a point budget for the charts.
class SampleStore {
public:
    SampleStore(PelmoxDatabasePrivate& database, DailyMetricsStore& dailyMetrics)
        : d_(database), dailyMetrics_(dailyMetrics) {}

    // Stores the sample after the plausibility check and folds its temperature into its day,
    // both in one transaction: a failure of either stores neither. Returns at once.
    void insertPowerSample(const PowerSample& sample);

    // The samples with from <= timestamp <= to (a reversed range gives none), oldest first,
    // gap-marked and thinned to max(maxPoints, 2). A range of more rows than that is thinned
    // while its rows are stepped, holding only what the budget keeps; a budget too large for
    // that is thinned on the calling thread.
    std::vector<PowerSample> queryPowerSamples(WallTime from, WallTime to, std::int64_t maxPoints);
    std::optional<WallTime> oldestPowerSampleDate();
    struct PowerSampleDateRange {
        WallTime first;
        WallTime last;
    };
    std::optional<PowerSampleDateRange> powerSampleDateRange();
    // How many samples are stored; 0 when that cannot be read.
    std::int32_t sampleCount();

private:
    PelmoxDatabasePrivate& d_;
    DailyMetricsStore& dailyMetrics_;
};

}  // namespace pelmox
