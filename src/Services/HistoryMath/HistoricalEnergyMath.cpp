/*
 * Turns timed power readings into energy and coverage. Time that integrate() finds missing stays
 * out of both the energy and the collected seconds, so averageWatts() is not pulled down by gaps.
 */
#include "Services/HistoryMath/HistoricalEnergyMath.h"

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"

namespace pelmox {

double HistoricalEnergyIntegration::averageWatts() const {
    if (!(collectedSeconds > 0)) return 0;
    return wattHours * 3600 / collectedSeconds;
}

namespace HistoricalEnergyMath {

double collectedSeconds(std::optional<double> observedSeconds, std::optional<double> sincePrevious) {
    // Zero, negative or NaN falls through to the next rule. 400 s observed counts as 300, but 400
    // s since the previous reading counts as 0.
    if (observedSeconds && *observedSeconds > 0) return std::min(*observedSeconds, kHistoryGapSeconds);
    if (sincePrevious && *sincePrevious >= 0 && *sincePrevious <= kHistoryGapSeconds) return *sincePrevious;
    return 0;
}
namespace {

bool usablePower(double watts) {
    return std::isfinite(watts) && watts >= 0;
}

}  // namespace

HistoricalEnergyIntegration integrate(std::span<const std::pair<WallTime, double>> points,
                                      double maximumInterval) {
    HistoricalEnergyIntegration result;
    if (points.size() < 2 || !(maximumInterval > 0)) return result;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto& [startDate, startWatts] = points[i - 1];
        const auto& [endDate, endWatts] = points[i];
        const double dt = secondsBetween(startDate, endDate);
        // Tested before the gap, so a long interval with an unusable end adds no missing seconds.
        // One bad inner point rejects both pairs it belongs to.
        if (!(dt > 0) || !usablePower(startWatts) || !usablePower(endWatts)) {
            ++result.rejectedIntervals;
        } else if (dt > maximumInterval) {
            result.missingSeconds += dt;
        } else {
            // 60 s from 100 W to 200 W adds 60 * 300 * 0.5 / 3600 = 2.5 Wh.
            result.wattHours += dt * (startWatts + endWatts) * 0.5 / 3600;
            result.collectedSeconds += dt;
        }
    }
    return result;
}

}  // namespace HistoricalEnergyMath
}  // namespace pelmox
