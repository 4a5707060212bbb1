/*
 * Integrates battery power over time for one session. append() compares a reading with the one
 * before it and books the interval as collected, missing or rejected. The averages and the record
 * figures are derived from those running sums on request, so they can also be read while the
 * session is still going on.
 */
#include "Services/Insights/SessionEnergyAccumulator.h"

#include <cmath>

#include "Models/History/UnixTime.h"

namespace pelmox {

void SessionEnergyAccumulator::append(WallTime at, double batteryWatts, double maximumInterval) {
    // The next finite reading is then measured from the last good one, across the gap.
    if (!std::isfinite(batteryWatts)) {
        ++rejectedIntervals;
        return;
    }
    const double magnitude = std::fabs(batteryWatts);
    if (!previous) {
        previous = Previous{at, magnitude};
        return;
    }
    const double dt = secondsBetween(previous->date, at);
    // Written as a negation so that a NaN interval is rejected too.
    if (!(dt > 0)) {
        ++rejectedIntervals;
    } else if (dt > maximumInterval) {
        missingSeconds += dt;
    } else {
        // The mean of both powers times the seconds, divided by 3600 to get Wh: 10 W and 14 W
        // taken 30 s apart add 0.1 Wh.
        wattHours += dt * (magnitude + previous->magnitudeWatts) * 0.5 / 3600;
        collectedSeconds += dt;
    }
    // Even a rejected (earlier) reading becomes the reference, so one bad clock step costs a
    // single interval rather than every later one.
    previous = Previous{at, magnitude};
}

double SessionEnergyAccumulator::averageWatts() const {
    if (!(collectedSeconds > 0)) return 0;
    return wattHours * 3600 / collectedSeconds;
}

double SessionEnergyAccumulator::coverageRatio() const {
    // Rejected intervals are in neither sum. 90 s collected and 30 s missing give 0.75.
    const double observed = collectedSeconds + missingSeconds;
    if (!(observed > 0)) return 0;
    return collectedSeconds / observed;
}

void SessionEnergyAccumulator::fillEnergyFigures(SessionRecord& record) const {
    record.avgWattage = averageWatts();
    record.totalWh = wattHours;
    record.collectedDuration = collectedSeconds;
    record.missingDuration = missingSeconds;
    record.confidence = coverageRatio();
    record.quality = collectedSeconds > 0 ? HistoricalValueQuality::measured
                                          : HistoricalValueQuality::unavailable;
}

}  // namespace pelmox
