#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Models/History/CollectionIntervalRecord.h"
#include "Models/History/HistoricalCoverageSummary.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class PelmoxDatabasePrivate;

// Collection intervals (spans of known status, such as sleep) and the coverage of a time range:
// how much of it the samples collected, how much the Mac slept, how much is missing.
class CoverageStore {
public:
    explicit CoverageStore(PelmoxDatabasePrivate& database) : d_(database) {}

    // Returns at once. Nothing is recorded when `to` is earlier than `from`.
    void insertCollectionInterval(WallTime from, WallTime to, CollectionIntervalStatus status,
                                  std::optional<std::string> reason = std::nullopt);

    // Intervals touching [from, to], unclipped, by start time.
    std::vector<CollectionIntervalRecord> queryCollectionIntervals(WallTime from, WallTime to);
    // Collected, sleeping and missing seconds of the range (either order) and the rejected and
    // estimated sample counts; two separate trips to the queue. All zeros for an empty range.
    HistoricalCoverageSummary historicalCoverage(WallTime from, WallTime to);

private:
    PelmoxDatabasePrivate& d_;
};

}  // namespace pelmox
