#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

struct AppContext;
class BatteryControlAutomation;
struct ChargeLimitServices;
class DisplayChangeNotifier;
class ExternalDisplayProbe;
class HelperManager;
class LaunchAtLoginManager;
class LoginItemsWindow;
class ReadingServices;
class RuleEngines;
class SimulatedHelperService;
class SimulatedMacServices;

// Battery control: the outside view of the system's charge control (`ChargeLimitServices`),
// the helper manager with the helper's registration and the Login Items window that changes it,
// the displays it watches, the login item that enabling turns on, the battery-control
// automation and the rule engines. Made in launch order by the steps below; taken down by the
// three quitting steps in the order terminate() of the program calls them. Main thread only.
class BatteryControlServices {
public:
    BatteryControlServices(AppContext& context, SimulatedMacServices& mac, ReadingServices& readings);
    ~BatteryControlServices();
    BatteryControlServices(const BatteryControlServices&) = delete;
    BatteryControlServices& operator=(const BatteryControlServices&) = delete;

    void makeChargeGateReader();
    void makeConflictDetector();
    void startHelperManager();
    // The monitor hears when the helper forces the battery to discharge.
    void followForceDischarge();
    void makeChargeLimitInferrer();
    // With the battery-control automation, which follows the calibrations.
    void makeCalibrationDetector();
    // The rule engines with the calendar service, over the applications the workspace starts.
    void makeRuleEngines();
    void connectLowPowerRules();
    void startTopOffRules();
    // Brings the helper back when battery control was on; only once the person went through the
    // onboarding, and only on a Mac where battery control works.
    void scheduleHelperAutoEnable();

    // Shows the simulated system's Login Items window (made on first use); on the main queue
    // for openLoginItemsLater().
    void openLoginItems();
    std::function<void()> openLoginItemsLater();

    // Quitting, in this order with the other owners' steps between: the automation; then the
    // Login Items window, the helper manager and the display watch; then the rule engines and
    // the charge-limit services.
    void stopAutomation();
    void stopHelper();
    void stopRules();

    ChargeLimitServices& chargeLimit() const { return *chargeLimit_; }
    const std::shared_ptr<HelperManager>& helper() const { return helper_; }
    const std::shared_ptr<LaunchAtLoginManager>& launchAtLogin() const { return launchAtLogin_; }
    const std::shared_ptr<ExternalDisplayProbe>& displayProbe() const { return displayProbe_; }
    RuleEngines& ruleEngines() const { return *ruleEngines_; }

private:
    AppContext& context_;
    SimulatedMacServices& mac_;
    ReadingServices& readings_;
    std::unique_ptr<ChargeLimitServices> chargeLimit_;
    std::shared_ptr<LaunchAtLoginManager> launchAtLogin_;
    std::shared_ptr<HelperManager> helper_;
    // The simulated service management's registration of the helper, which Login Items changes.
    std::shared_ptr<SimulatedHelperService> helperService_;
    std::unique_ptr<LoginItemsWindow> loginItems_;
    std::shared_ptr<ExternalDisplayProbe> displayProbe_;
    std::shared_ptr<DisplayChangeNotifier> displays_;
    std::shared_ptr<BatteryControlAutomation> batteryAutomation_;
    std::unique_ptr<RuleEngines> ruleEngines_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
