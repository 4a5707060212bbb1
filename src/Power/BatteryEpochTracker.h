#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Models/Power/PowerSnapshot.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class NotificationCenter;
class PelmoxDatabase;

// Watches the battery's serial number across readings and has the history store reconcile its
// battery epochs once a serial is confirmed; a new epoch (another battery) is logged and posted
// as pelmoxBatteryReplaced. A serial counts only once seen on two consecutive readings, so a
// glitching read never opens an epoch.
//
// Poll queue only, like the monitor's tick. The database and the notification centre outlive it.
class BatteryEpochTracker {
  public:
    static constexpr std::int64_t serialConfirmationThreshold = 2;

    BatteryEpochTracker(PelmoxDatabase& database, std::shared_ptr<Clock> clock,
                        NotificationCenter& notifications)
        : database_(database), clock_(std::move(clock)), notifications_(notifications) {}

    // One reading of an installed battery; waits for the store when a serial is confirmed.
    void reconcile(const PowerSnapshot& snap);

  private:
    const Logger log_{"com.pelmox.app", "PowerMonitor"};
    PelmoxDatabase& database_;
    const std::shared_ptr<Clock> clock_;
    NotificationCenter& notifications_;
    bool batteryEpochInitialized_ = false;
    std::optional<std::string> lastReconciledSerial_;
    std::optional<std::string> pendingSerial_;
    std::int64_t pendingSerialCount_ = 0;
};

}  // namespace pelmox
