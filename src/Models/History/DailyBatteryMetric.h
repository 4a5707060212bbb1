#pragma once

#include <cstdint>
#include <optional>

#include "Models/History/HistoricalValueQuality.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The battery figures of one local calendar day. The day's key ("yyyy-MM-dd") is not a field;
// it is derived from `dayStart` in the local time zone.
struct DailyBatteryMetric {
    WallTime dayStart;
    std::int64_t nominalCapacity_mAh = 0;
    std::int64_t designCapacity_mAh = 0;
    std::int64_t cycleCount = 0;
    double healthPct = 0;
    std::optional<double> averageTemperature_C;
    std::optional<double> maxObservedTemperature_C;
    std::int64_t capacitySampleCount = 0;
    double temperatureObservedDuration = 0;  // seconds behind the average temperature
    std::int64_t temperatureSampleCount = 0;
    HistoricalValueQuality quality = HistoricalValueQuality::unavailable;

    bool operator==(const DailyBatteryMetric&) const = default;
};

}  // namespace pelmox
