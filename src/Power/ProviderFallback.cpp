/*
 * Asks the primary provider and counts its failures in a row; the count decides when the fallback
 * is asked and which misses noteMissingSnapshot() logs, so that call belongs after the tick's
 * fetch().
 */
#include "Power/ProviderFallback.h"

namespace pelmox {

std::optional<PowerSnapshot> ProviderFallback::fetch(PowerDataProvider* primary) {
    // The primary is asked first on every tick, also while the fallback is engaged.
    auto snapshot = primary ? primary->fetchSnapshot() : std::nullopt;
    if (snapshot) {
        if (usingFallback_) {
            log_.notice("primary provider recovered after {} failures — disengaging fallback",
                        consecutiveFailures_);
            usingFallback_ = false;
        }
        consecutiveFailures_ = 0;
        return snapshot;
    }
    ++consecutiveFailures_;
    // Failures 1 and 2 give no reading at all; from the third on the fallback is asked within the
    // same tick.
    if (consecutiveFailures_ < failuresBeforeFallback) return std::nullopt;
    snapshot = fallback_ ? fallback_->fetchSnapshot() : std::nullopt;
    if (!usingFallback_) {
        log_.notice("primary provider failed for {} ticks — engaging IOPS fallback",
                    consecutiveFailures_);
        usingFallback_ = true;
    }
    return snapshot;
}

void ProviderFallback::noteMissingSnapshot() const {
    if (consecutiveFailures_ != 1 && consecutiveFailures_ % 10 != 0) return;
    log_.error(
        "both primary and fallback providers returned nil ({} consecutive failures) — UI data is "
        "stale",
        consecutiveFailures_);
}

}  // namespace pelmox
