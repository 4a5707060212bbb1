#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The one pause length of the history: a longer interval between two readings is a gap.
inline constexpr double kHistoryGapSeconds = 300;

// Result of one gap-aware integration. Wh, seconds, count of rejected intervals.
struct HistoricalEnergyIntegration {
    double wattHours = 0;
    double collectedSeconds = 0;
    double missingSeconds = 0;
    std::int64_t rejectedIntervals = 0;

    // W over the collected time; 0 when nothing was collected.
    double averageWatts() const;

    bool operator==(const HistoricalEnergyIntegration&) const = default;
};

namespace HistoricalEnergyMath {

// The seconds one reading of the history counts as collected: its own observed time when it has
// one (at most a gap), else the time since the previous reading when there is one and that is
// no gap. The coverage of the stored history and of a chart's drawn samples both count so.
double collectedSeconds(std::optional<double> observedSeconds, std::optional<double> sincePrevious);

// Trapezoid integral of a (date, watts) series in the given order, without sorting. A pair of
// points further apart than `maximumInterval` seconds counts as missing time; a pair that is not
// strictly later, or touches a non-finite or negative power, is rejected and counts as neither.
// Fewer than 2 points or a maximum interval not above 0 gives all zeros.
HistoricalEnergyIntegration integrate(std::span<const std::pair<WallTime, double>> points,
                                      double maximumInterval);

}  // namespace HistoricalEnergyMath
}  // namespace pelmox
