/*
 * Turns sleep and wake notifications into an ordered stop and a delayed restart of the work behind
 * the Environment callbacks. The sleep handler leaves its start time in sleepBeganAt_ for the wake
 * handler, which uses it up, and the scheduled resume sits in pendingWakeWork_, where the next
 * sleep or wake can cancel it. The resume travels from the clock through the main queue before it
 * touches the coordinator.
 */
#include "App/Lifecycle/SleepWakeCoordinator.h"

#include "Models/History/CollectionIntervalRecord.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

SleepWakeCoordinator::SleepWakeCoordinator(Environment environment) : env_(std::move(environment)) {}

void SleepWakeCoordinator::observe(NotificationCenter& notifications) {
    // The observers are members of the coordinator, so a strong capture would make it own itself
    // and never be freed. weak_from_this() is also why this is not done in the constructor, where
    // it would still be empty.
    const std::weak_ptr<SleepWakeCoordinator> weak = weak_from_this();
    observers_.push_back(notifications.addObserver(WorkspaceNotification::willSleep, [weak](const Notification&) {
        if (auto self = weak.lock()) self->handleSleep();
    }));
    observers_.push_back(notifications.addObserver(WorkspaceNotification::didWake, [weak](const Notification&) {
        if (auto self = weak.lock()) self->handleWake();
    }));
}

void SleepWakeCoordinator::handleSleep() {
    if (pendingWakeWork_) pendingWakeWork_->cancel();
    pendingWakeWork_.reset();
    sleepBeganAt_ = env_.clock->now();
    env_.flushEnergy();
    if (env_.flushSettings) env_.flushSettings();
    env_.stopMonitor();
    if (env_.stopMCPServer) env_.stopMCPServer();
    log_.notice("sleep: energy flushed, sampling and MCP server stopped");
}

void SleepWakeCoordinator::handleWake() {
    if (pendingWakeWork_) pendingWakeWork_->cancel();
    const WallTime wokeAt = env_.clock->now();
    // A wake without a recorded sleep, or a clock set back meanwhile, stores no interval: asleep
    // at 10:00:00 and awake at 09:59:00 is skipped here, though the log line below then says -60
    // s.
    if (sleepBeganAt_ && wokeAt >= *sleepBeganAt_ && env_.database) {
        env_.database->coverage().insertCollectionInterval(*sleepBeganAt_, wokeAt, CollectionIntervalStatus::sleep,
                                                sleepIntervalReason);
    }
    const auto asleepFor = sleepBeganAt_ ? std::chrono::duration<double>(wokeAt - *sleepBeganAt_).count() : 0.0;
    // Cleared so that a second wake notification cannot record the same sleep twice.
    sleepBeganAt_.reset();
    const std::weak_ptr<SleepWakeCoordinator> weak = weak_from_this();
    auto work = std::make_shared<WorkItem>([weak] {
        if (auto self = weak.lock()) self->resumeAfterWake();
    });
    pendingWakeWork_ = work;
    // The callback holds the queue and the work item but not the coordinator, and posts because
    // the resume must run on the main thread.
    env_.clock->callAfter(resumeDelay, [queue = env_.mainQueue, work] { queue->post([work] { work->perform(); }); });
    log_.notice("wake: {} s asleep; resuming in 2 s", asleepFor);
}

void SleepWakeCoordinator::resumeAfterWake() {
    env_.resumeMonitor();
    env_.updateMCPServerState();
    env_.runDailyDatabaseMaintenanceIfNeeded(env_.clock->now());
    log_.notice("wake: sampling resumed");
}

void SleepWakeCoordinator::handleFocusChange() { env_.updatePollingState(); }

void SleepWakeCoordinator::applicationWillTerminate() {
    env_.invalidateMaintenanceTimer();
    env_.flushEnergy();
    if (env_.flushSettings) env_.flushSettings();
    if (env_.stopMCPServer) env_.stopMCPServer();
}

}  // namespace pelmox
