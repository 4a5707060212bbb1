#pragma once

#include <cstdint>
#include <optional>

#include "Models/History/SessionRecord.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Running energy of one power session, fed one reading at a time. Battery power is taken as a
// magnitude, so charge and discharge both add energy. Not thread-safe: the owner appends from
// one queue. Wh, seconds.
struct SessionEnergyAccumulator {
    struct Previous {
        WallTime date;
        double magnitudeWatts = 0;
    };

    double wattHours = 0;
    double collectedSeconds = 0;
    double missingSeconds = 0;
    std::int64_t rejectedIntervals = 0;
    std::optional<Previous> previous;

    // Adds the interval since the previous reading: trapezoid energy when it lasts up to
    // `maximumInterval` seconds, missing time when longer, a rejected interval when it is not
    // positive. A non-finite power is rejected and leaves `previous` as it was.
    void append(WallTime at, double batteryWatts, double maximumInterval);

    // W over the collected time; 0 when nothing was collected.
    double averageWatts() const;
    // Collected share of collected plus missing time, 0-1; 0 when both are 0.
    double coverageRatio() const;

    // Copies the figures into the record of the ended session: average and total energy,
    // collected and missing time, confidence, and `measured` quality when any time was collected
    // (else `unavailable`).
    void fillEnergyFigures(SessionRecord& record) const;
};

}  // namespace pelmox
