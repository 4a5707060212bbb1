/*
 * An hourly chain of one-shot timers asks whether a day has passed since the last request to
 * prune. Each tick hops from the clock to the main queue, checks, then schedules the next.
 */
#include "App/Lifecycle/DatabaseMaintenance.h"

#include <algorithm>
#include <string>

namespace pelmox {

DatabaseMaintenance::DatabaseMaintenance(Environment environment) : env_(std::move(environment)) {}

void DatabaseMaintenance::startAtLaunch() {
    prune(env_.clock->now());
    invalidateTimer();
    // Each start gets its own flag. A tick pending from an earlier start still holds the old one,
    // now true, so two chains never run side by side.
    timerInvalidated_ = std::make_shared<bool>(false);
    scheduleCheck(env_.clock->monotonicNow() + checkInterval);
}

void DatabaseMaintenance::runDailyDatabaseMaintenanceIfNeeded(WallTime now) {
    // With a last pruning at 10:00, the check at 09:59 the next day returns and one at 10:00
    // prunes.
    if (lastPruneDate_ && now - *lastPruneDate_ < pruneInterval) return;
    prune(now);
}

void DatabaseMaintenance::invalidateTimer() {
    if (timerInvalidated_) *timerInvalidated_ = true;
    timerInvalidated_.reset();
}

int DatabaseMaintenance::retentionDaysToPrune(std::int64_t days) {
    // The clamp works on 64 bits before narrowing; 4294967297 gives 36500, where a plain cast to a
    // 32-bit int would give 1. A stored -5 gives 0.
    return static_cast<int>(std::clamp<std::int64_t>(days, 0, maximumRetentionDays));
}

void DatabaseMaintenance::prune(WallTime now) {
    lastPruneDate_ = now;
    const std::int64_t stored = env_.retentionDays();
    const int retentionDays = retentionDaysToPrune(stored);
    if (retentionDays != stored) {
        log_.warning("dataRetentionDays {} is out of range (0...{}); pruning keeps {} days", stored,
                     maximumRetentionDays, retentionDays == 0 ? std::string("all") : std::to_string(retentionDays));
    }
    log_.info("pruning history: retention {} days, capacity {} days", retentionDays, capacityRetentionDays);
    env_.prune(retentionDays, capacityRetentionDays);
}

// On a fixed grid from launch, so a late tick does not push the later ones back.
void DatabaseMaintenance::scheduleCheck(MonotonicTime deadline) {
    const std::weak_ptr<DatabaseMaintenance> weak = weak_from_this();
    // The flag is captured rather than read later from the member, which a restart replaces.
    env_.clock->callAt(deadline, [weak, queue = env_.mainQueue, invalidated = timerInvalidated_, deadline] {
        queue->post([weak, invalidated, deadline] {
            const auto self = weak.lock();
            if (!self || *invalidated) return;
            self->runDailyDatabaseMaintenanceIfNeeded(self->env_.clock->now());
            self->scheduleCheck(deadline + checkInterval);
        });
    });
}

}  // namespace pelmox
