/*
 * Picks the next repair step from two attempt flags and the time of the last restart request,
 * which holds the policy back until its timeout has passed.
 */
#include "Services/HelperClient/StaleHelperRepair.h"

#include <chrono>

namespace pelmox {

StaleHelperRepair::StaleHelperRepair(double restartTimeoutSeconds, Logger log)
    : restartTimeoutSeconds_(restartTimeoutSeconds), log_(std::move(log)) {}

std::optional<StaleHelperAction> StaleHelperRepair::next(bool outdated, MonotonicTime now) {
    if (outdated && restartRequestedAt_) {
        const double elapsed = std::chrono::duration<double>(now - *restartRequestedAt_).count();
        if (elapsed < restartTimeoutSeconds_) return std::nullopt;
        log_.error("outdated helper still answering {} s after quit — escalating",
                   static_cast<long long>(restartTimeoutSeconds_));
        // Ends the wait, so one request logs this error at most once. restartAttempted_ stays
        // true, which tells the policy that the restart was already tried.
        restartRequestedAt_.reset();
    }
    return StaleHelperPolicy::next(outdated, restartAttempted_, resetAttempted_);
}

void StaleHelperRepair::restartRequested(MonotonicTime now) {
    restartAttempted_ = true;
    restartRequestedAt_ = now;
}

void StaleHelperRepair::forget() {
    restartAttempted_ = false;
    resetAttempted_ = false;
    restartRequestedAt_.reset();
}

}  // namespace pelmox
