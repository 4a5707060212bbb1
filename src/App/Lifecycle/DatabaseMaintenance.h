#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Keeps the history to the person's retention setting: prunes once at launch, then at most once
// a day, looked at every hour and after every wake. The time of the last pruning is when it was
// requested, not when the store finished; the store prunes on its own queue.
//
// Main thread only; create with std::make_shared (the hourly timer holds it weakly).
class DatabaseMaintenance : public std::enable_shared_from_this<DatabaseMaintenance> {
public:
    static constexpr int capacityRetentionDays = 365;
    // The longest retention pruned by: a hundred years, older than anything the history holds.
    static constexpr int maximumRetentionDays = 36'500;
    static constexpr auto checkInterval = std::chrono::hours(1);
    static constexpr auto pruneInterval = std::chrono::hours(24);

    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        // The settings' dataRetentionDays, read at each pruning (0 keeps all history), as stored.
        std::function<std::int64_t()> retentionDays;
        // Queues one pruning in the store and returns at once.
        std::function<void(int retentionDays, int capacityRetentionDays)> prune;
    };

    explicit DatabaseMaintenance(Environment environment);

    // Prunes now and starts the hourly check.
    void startAtLaunch();
    // Prunes when no pruning was requested yet or the last one is at least a day old.
    void runDailyDatabaseMaintenanceIfNeeded(WallTime now);
    // Stops the hourly check for good (quitting).
    void invalidateTimer();

    std::optional<WallTime> lastPruneDate() const { return lastPruneDate_; }

    // The day count to prune by for a stored setting of `days`: 0 (keep everything) for 0 or
    // less, and at most maximumRetentionDays, so that no value, however large, shortens the
    // history.
    static int retentionDaysToPrune(std::int64_t days);

private:
    void prune(WallTime now);
    void scheduleCheck(MonotonicTime deadline);

    Logger log_{"com.pelmox.app", "DatabaseMaintenance"};
    Environment env_;
    std::optional<WallTime> lastPruneDate_;
    // Shared with the pending tick, which does nothing once it is set.
    std::shared_ptr<bool> timerInvalidated_;
};

}  // namespace pelmox
