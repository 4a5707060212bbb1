/*
 * Decides from the time of the last pass whether a tick is due.
 */
#include "Power/ReadingCadence.h"

#include <algorithm>

#include "Models/History/UnixTime.h"

namespace pelmox {

bool ReadingCadence::pass(WallTime now, double pollingInterval) {
    if (!due(last_, now, interval_, pollingInterval)) return false;
    last_ = now;
    return true;
}

bool ReadingCadence::due(std::optional<WallTime> last, WallTime now, double interval,
                         double pollingInterval) {
    if (!last) return true;
    // With a 30 s interval and 2 s polling the tolerance is 1 s, so a tick 29 s after the last one
    // passes.
    return secondsBetween(*last, now) >= interval - tolerance(pollingInterval);
}

double ReadingCadence::tolerance(double pollingInterval) {
    return std::min(1.0, pollingInterval / 2);
}

}  // namespace pelmox
