/*
 * Derives display figures from the stored fields on each call, changing nothing.
 */
#include "Models/Power/PowerState.h"

#include <algorithm>
#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {

std::int64_t PowerState::displayPercent() const {
    if (iopsPercent) return *iopsPercent;
    // A batteryPercentage of 79.5 shows as 80.
    return clampedRoundedInteger<std::int64_t>(batteryPercentage);
}

std::optional<double> PowerState::systemConsumption_W() const {
    // With 60 W coming in, charging at 20 W leaves 40 W for the system, while a 10 W discharge
    // (-10) adds up to 70 W.
    if (systemPowerIn_W) return std::max(*systemPowerIn_W - smoothedWattage, 0.0);
    if (externalConnected) return std::nullopt;
    return std::max(-smoothedWattage, 0.0);
}

std::optional<bool> PowerState::batteryFlowDirection() const {
    // A wattage that is no number has no direction.
    if (!std::isfinite(smoothedWattage) || std::abs(smoothedWattage) < 0.5) return std::nullopt;
    return smoothedWattage > 0;
}

}  // namespace pelmox
