#pragma once

#include <memory>
#include <vector>

#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Desktop/LocationMonitoring.h"
#include "Platform/Logging/Logger.h"
#include "Services/Rules/BatteryControlRulesEngine.h"
#include "Services/Rules/CalendarService.h"
#include "Services/Rules/LowPowerRulesEngine.h"

namespace pelmox {

class NotificationCenter;
class SettingsManager;
class SimulatedMac;
class UserDefaults;

// The calendar service and the two rule engines on the simulated Mac's calendar, location and
// application launches, and the application's notifier. Made with the calendar and the low-power engine; the top-off engine comes
// later in launch with startTopOff(), follows the settings' rules and logs each firing. The
// low-power engine gets every reading through evaluate(). Main thread only; `settings` and
// `defaults` must outlive it.
class RuleEngines {
public:
    // `launches`: the applications that start, for the application rules; null: not watched.
    // `notifications`, which the top-off engine hears wake on, must outlive it.
    RuleEngines(const std::shared_ptr<SimulatedMac>& mac, const std::shared_ptr<MainQueue>& mainQueue,
                SettingsManager& settings, UserDefaults& defaults, std::shared_ptr<Notifier> notifier,
                NotificationCenter& notifications, std::shared_ptr<AppLaunchSource> launches = nullptr);

    // Builds the top-off engine over the calendar and the location and starts it.
    void startTopOff();

    void evaluate(const PowerState& state) { lowPower_->evaluate(state); }

    const std::shared_ptr<CalendarService>& calendar() const { return calendar_; }
    const std::shared_ptr<BatteryControlRulesEngine>& topOff() const { return topOff_; }
    const std::shared_ptr<LowPowerRulesEngine>& lowPower() const { return lowPower_; }
    // Where the Mac is, for the place rules (and the permission the automation tools report).
    const std::shared_ptr<LocationMonitoring>& location() const { return location_; }

private:
    std::shared_ptr<SimulatedMac> mac_;
    std::shared_ptr<MainQueue> mainQueue_;
    SettingsManager& settings_;
    UserDefaults& defaults_;
    NotificationCenter& notifications_;
    Logger log_{"com.pelmox.app", "RuleEngines"};
    std::shared_ptr<CalendarService> calendar_;
    std::shared_ptr<LocationMonitoring> location_;
    std::shared_ptr<BatteryControlRulesEngine> topOff_;
    std::shared_ptr<LowPowerRulesEngine> lowPower_;
    Subscription firings_;
};

}  // namespace pelmox
