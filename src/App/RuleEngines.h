#pragma once

#include <memory>
#include <vector>

#include "Models/PowerState.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/Signal.h"
#include "Services/BatteryControlRulesEngine.h"
#include "Services/CalendarService.h"
#include "Services/LowPowerRulesEngine.h"

namespace pelmox {

class SettingsManager;
class SimulatedMac;
class UserDefaults;

// The calendar service and the two rule engines on the simulated Mac's calendar, location and
// notifications, in the order the application makes them. The top-off engine follows the
// settings' rules and logs each firing; the low-power engine gets every reading through
// evaluate(). Main thread only.
class RuleEngines {
public:
    RuleEngines(const std::shared_ptr<SimulatedMac>& mac, const std::shared_ptr<MainQueue>& mainQueue,
                SettingsManager& settings, UserDefaults& defaults);

    void evaluate(const PowerState& state) { lowPower_->evaluate(state); }

    const std::shared_ptr<CalendarService>& calendar() const { return calendar_; }
    const std::shared_ptr<BatteryControlRulesEngine>& topOff() const { return topOff_; }
    const std::shared_ptr<LowPowerRulesEngine>& lowPower() const { return lowPower_; }

private:
    Logger log_{"com.pelmox.app", "RuleEngines"};
    std::shared_ptr<CalendarService> calendar_;
    std::shared_ptr<BatteryControlRulesEngine> topOff_;
    std::shared_ptr<LowPowerRulesEngine> lowPower_;
    Subscription firings_;
};

}  // namespace pelmox
