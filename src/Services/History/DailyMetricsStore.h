#pragma once

#include <vector>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/DailyBatteryMetric.h"
#include "Models/History/PowerSample.h"

namespace pelmox {

class PelmoxDatabasePrivate;

// The capacity rows and the per-day battery metrics (running means of capacity, health and
// temperature per local day) that the capacity rows and the samples' temperatures feed.
class DailyMetricsStore {
public:
    explicit DailyMetricsStore(PelmoxDatabasePrivate& database) : d_(database) {}

    // Stores the capacity row and folds it into its day's running means. Returns at once.
    void insertCapacityLog(const CapacityLogEntry& entry);

    // Days with a health figure and a positive design capacity, oldest first.
    std::vector<DailyBatteryMetric> queryDailyBatteryMetrics();
    // One entry per daily metric: the capacity trend, at most one point per local day.
    std::vector<CapacityLogEntry> queryCapacityLog();

private:
    friend class SampleStore;

    // Folds the sample's temperature into its day, on the queue, inside the sample's
    // transaction. False when a statement failed (reported); true also when the sample has
    // nothing to fold.
    bool foldTemperature(const PowerSample& sample);
    void foldCapacity(const CapacityLogEntry& entry);

    PelmoxDatabasePrivate& d_;
};

}  // namespace pelmox
