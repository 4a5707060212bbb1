#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "Models/Power/ComponentPower.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The system's consumption since launch: a running average over the newest 60 samples and the
// energy integrated by the trapezoid rule. Never reset while the process runs. Not thread-safe:
// the view model feeds it on the main thread. W, Wh, seconds.
class ConsumptionTracker {
  public:
    static constexpr std::size_t averageCapacity = 60;
    static constexpr double maximumInterval = 300;  // s; a longer pause adds no energy

    // Records `consumptionW`, or without it the measured total of `componentPower`; does nothing
    // when neither is known or finite, or when `at` is not later than the last accepted sample.
    void record(const std::optional<ComponentPower>& componentPower,
                std::optional<double> consumptionW, WallTime at);

    // Mean of the buffered samples; absent with fewer than 2.
    std::optional<double> averageWatts() const;
    double sessionEnergy_Wh() const { return sessionEnergy_Wh_; }
    std::size_t bufferedCount() const { return buffer_.size(); }

  private:
    std::deque<double> buffer_;
    double sessionEnergy_Wh_ = 0;
    std::optional<WallTime> lastTime_;
    std::optional<double> lastWatts_;
};

}  // namespace pelmox
