#include "App/Lifecycle/DatabaseMaintenance.h"

namespace pelmox {

DatabaseMaintenance::DatabaseMaintenance(Environment environment) : env_(std::move(environment)) {}

void DatabaseMaintenance::startAtLaunch() {
    prune(env_.clock->now());
    invalidateTimer();
    timerInvalidated_ = std::make_shared<bool>(false);
    scheduleCheck(env_.clock->monotonicNow() + checkInterval);
}

void DatabaseMaintenance::runDailyDatabaseMaintenanceIfNeeded(WallTime now) {
    if (lastPruneDate_ && now - *lastPruneDate_ < pruneInterval) return;
    prune(now);
}

void DatabaseMaintenance::invalidateTimer() {
    if (timerInvalidated_) *timerInvalidated_ = true;
    timerInvalidated_.reset();
}

void DatabaseMaintenance::prune(WallTime now) {
    lastPruneDate_ = now;
    const int retentionDays = env_.retentionDays();
    log_.info("pruning history: retention {} days, capacity {} days", retentionDays, capacityRetentionDays);
    env_.prune(retentionDays, capacityRetentionDays);
}

// On a fixed grid from launch, so a late tick does not push the later ones back.
void DatabaseMaintenance::scheduleCheck(MonotonicTime deadline) {
    const std::weak_ptr<DatabaseMaintenance> weak = weak_from_this();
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
