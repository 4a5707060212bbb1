#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One point of a forecast. `value` is in the series' own unit: battery or health percent, cycle
// count, or watts.
struct ForecastPoint {
    WallTime date;
    double value = 0;

    bool operator==(const ForecastPoint&) const = default;
};

// A projected line with an optional confidence band. The band edges have one point per point of
// `points`, at the same dates, or are both empty.
struct ForecastSeries {
    std::vector<ForecastPoint> points;
    std::vector<ForecastPoint> bandUpper;
    std::vector<ForecastPoint> bandLower;
    std::string readout;

    bool operator==(const ForecastSeries&) const = default;
};

// A short energy readout. `deltaPct` is the change against the previous period in percent
// (12.5 = 12.5 % more, -40 = 40 % less).
struct ForecastReadout {
    std::string headline;
    std::optional<std::string> detail;
    std::optional<double> deltaPct;

    bool operator==(const ForecastReadout&) const = default;
};

// End of charge or discharge, from the application's own time-remaining estimate (`pelmox`) and
// from the system's (`system`). Both absent is the empty forecast.
struct BatteryLevelForecast {
    std::optional<ForecastSeries> pelmox;
    std::optional<ForecastSeries> system;

    bool operator==(const BatteryLevelForecast&) const = default;
};

}  // namespace pelmox
