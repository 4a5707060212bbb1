#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Models/Power/PowerSnapshot.h"
#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Power/ExponentialMovingAverage.h"

namespace pelmox {

// The two time-remaining figures of a reading: the battery's own minutes, smoothed, and the
// application's own estimate from the energy left in the pack and the recent smoothed wattage.
//
// Poll queue only, like the monitor's tick; estimate() is pure and thread-safe.
class TimeRemainingEstimator {
  public:
    static constexpr std::int64_t recentSamplesForEstimate = 20;

    // Replaces the battery's own figure `minutes`, when it is at least 1 min, by its moving
    // average (alpha 0.1) at `at`; a gap over `maxDt` s starts the average over.
    void smoothBatteryMinutes(std::optional<std::int64_t>& minutes, WallTime at, double maxDt);
    // Starts the average over (a new charging situation, a wake, a provider swap).
    void reset() { batteryMinutesEMA_.reset(); }

    // The application's own estimate in minutes: negative until empty, positive until full;
    // absent when no estimate can be made. `recentSamples` are the newest smoothed watts,
    // oldest first.
    static std::optional<std::int64_t> estimate(const PowerSnapshot& snap, PowerPhase phase,
                                                double smoothedWattage,
                                                const std::vector<double>& recentSamples);

  private:
    ExponentialMovingAverage batteryMinutesEMA_{0.1};
};

}  // namespace pelmox
