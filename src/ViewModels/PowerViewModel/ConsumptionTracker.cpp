/*
 * Feeds two separate tallies from one stream of samples: a bounded queue for the average, and an
 * energy sum that also needs the time and watts of the sample before.
 */
#include "ViewModels/PowerViewModel/ConsumptionTracker.h"

#include <cmath>
#include <numeric>

#include "Models/History/UnixTime.h"

namespace pelmox {

void ConsumptionTracker::record(const std::optional<ComponentPower>& componentPower,
                                std::optional<double> consumptionW, WallTime at) {
    std::optional<double> watts = consumptionW;
    if (!watts && componentPower) watts = componentPower->measuredTotalWatts();
    // A non-finite figure would poison the average and the energy for the rest of the run.
    if (!watts || !std::isfinite(*watts)) return;
    if (lastTime_ && at <= *lastTime_) return;

    buffer_.push_back(*watts);
    if (buffer_.size() > averageCapacity) buffer_.pop_front();
    // The first sample adds no energy, having no interval behind it. For example, 10 W and then 20
    // W 60 s later add 15 * 60 / 3600 = 0.25 Wh.
    if (lastTime_ && lastWatts_) {
        const double dt = secondsBetween(*lastTime_, at);
        if (dt > 0 && dt < maximumInterval) {
            sessionEnergy_Wh_ += (*watts + *lastWatts_) / 2 * dt / 3600;
        }
    }
    // Moves on even after a pause too long to count, so the next interval starts here.
    lastTime_ = at;
    lastWatts_ = *watts;
}

std::optional<double> ConsumptionTracker::averageWatts() const {
    if (buffer_.size() < 2) return std::nullopt;
    return std::accumulate(buffer_.begin(), buffer_.end(), 0.0) /
           static_cast<double>(buffer_.size());
}

}  // namespace pelmox
