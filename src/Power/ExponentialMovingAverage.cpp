/*
 * Keeps a moving average that restarts after a long gap and skips non-finite samples.
 */
#include "Power/ExponentialMovingAverage.h"

#include <cmath>

#include "Models/History/UnixTime.h"

namespace pelmox {

double ExponentialMovingAverage::update(double sample, WallTime at, double maxDt) {
    // One bad reading must not poison every later average.
    if (!std::isfinite(sample)) return value.value_or(0);
    if (lastUpdate && secondsBetween(*lastUpdate, at) > maxDt) value.reset();
    // With alpha 0.25, an average of 10 and a sample of 20 give 12.5.
    const double next = value ? alpha * sample + (1 - alpha) * *value : sample;
    value = next;
    // Skipped samples never get here, so their time counts towards the gap.
    lastUpdate = at;
    return next;
}

void ExponentialMovingAverage::reset() {
    value.reset();
    lastUpdate.reset();
}

}  // namespace pelmox
