#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Models/History/HistoricalValueQuality.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Labels of the method that produced a tracked energy figure.
inline constexpr std::string_view kProcessEnergySource = "cpu_package_apportionment";
inline constexpr std::string_view kAgentEnergySource = "cpu_package_ai_apportionment";
inline constexpr std::string_view kLegacyEnergySource = "legacy_sample_average";

// The energy of one process (identifier = display name) or one AI agent (identifier = agent id)
// over one flush interval ending at `timestamp`.
struct TrackedEnergyRecord {
    WallTime timestamp;
    std::string identifier;
    double averageCPU = 0;
    double averageWatts = 0;
    double peakWatts = 0;
    std::int64_t sampleCount = 0;
    double observedDuration = 0;  // seconds covered by samples
    double missingDuration = 0;   // seconds not covered
    double energyWh = 0;
    double coverageRatio = 0;  // observed ÷ (observed + missing), 0-1
    HistoricalValueQuality quality = HistoricalValueQuality::unavailable;
    std::string source;

    bool operator==(const TrackedEnergyRecord&) const = default;
};

// The energy of one identifier over a queried range, summed from TrackedEnergyRecord rows.
struct TrackedEnergySummary {
    std::string identifier;
    double energyWh = 0;
    double observedDuration = 0;
    double missingDuration = 0;
    double averageWatts = 0;
    double peakWatts = 0;
    double coverageRatio = 0;
    HistoricalValueQuality quality = HistoricalValueQuality::unavailable;

    bool operator==(const TrackedEnergySummary&) const = default;
};

}  // namespace pelmox
