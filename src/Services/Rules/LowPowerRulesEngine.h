#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Power/PowerState.h"
#include "Models/Settings/LowPowerRule.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/AppLaunchSource.h"
#include "Platform/Desktop/Notifier.h"
#include "Platform/Logging/Logger.h"
#include "Services/Rules/BatteryControlHelper.h"

namespace pelmox {

class SettingsManager;
class UserDefaults;

// Turns the user's low-power rules into local notifications (falling through a percentage on
// battery, a named application launched on battery, the battery hot while charging) and pauses
// charging while the battery is hot: it lowers the helper's charge limit below the present
// charge and restores the earlier limit once the battery has cooled. The pause and the limit to
// restore survive restarts in two user defaults.
//
// Main thread only: evaluate() hops there itself, launches are posted there, helper replies
// come back there. Owned through shared_ptr; everything it registers holds it weakly.
// `settings` and `defaults` must outlive it.
class LowPowerRulesEngine : public std::enable_shared_from_this<LowPowerRulesEngine> {
    struct Passkey {};

public:
    static constexpr Duration alertCooldown = std::chrono::seconds(1800);
    static constexpr const char* heatPauseActiveKey = "LowPowerRulesEngine.heatPauseActive";
    static constexpr const char* prePauseChargeLimitKey = "LowPowerRulesEngine.prePauseChargeLimit";
    static constexpr const char* categoryIdentifier = "com.pelmox.lowpower";
    static constexpr const char* openBatterySettingsAction = "OPEN_BATTERY_SETTINGS";
    // A restore whose reply has not come within this time is sent again at the next reading.
    static constexpr Duration restoreReplyTimeout = std::chrono::seconds(30);
    static constexpr std::int64_t minimumHeatTarget = 20;
    // The pre-pause limit when none was set: the pause ends by clearing its limit again.
    static constexpr std::int64_t noLimitBeforePause = 0;

    struct Inputs {
        SettingsManager* settings = nullptr;
        UserDefaults* defaults = nullptr;
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<Notifier> notifier;
        std::shared_ptr<AppLaunchSource> launches;  // null: launches are not watched
        std::shared_ptr<Clock> clock = Clock::system();
    };

    // Loads a persisted pause, watches launches and registers the notification category.
    static std::shared_ptr<LowPowerRulesEngine> create(Inputs inputs);
    LowPowerRulesEngine(Passkey, Inputs inputs);

    // One reading: evaluated at once on the main thread, else posted there.
    void evaluate(const PowerState& state);
    bool isHeatPauseActive() const { return heatPauseActive_; }
    // The limit to restore, or noLimitBeforePause.
    std::optional<std::int64_t> prePauseChargeLimit() const { return prePauseChargeLimit_; }
    // Asks for alert and sound permission while it is not determined (the settings panel calls
    // it when a rule is added); the engine itself never asks.
    void requestAuthorizationIfNeeded();
    // Held weakly; set once at launch. The helper hears of a pause carried over from the last run.
    void setHelper(std::weak_ptr<BatteryControlHelper> helper);

    static std::optional<std::int64_t> loadAdoptedHeatPauseLimit(const UserDefaults& defaults);
    // The persisted limit when the flag is set and the limit lies within 20...100 or is
    // noLimitBeforePause.
    static std::optional<std::int64_t> adoptedHeatPauseLimit(bool active, std::optional<std::int64_t> persisted);
    static void writeHeatPauseState(bool active, std::optional<std::int64_t> preLimit, UserDefaults& defaults);
    // A fall through the threshold; never without a previous percentage.
    static bool shouldFireOnCrossing(std::optional<double> previousPct, double currentPct, double threshold);
    // A rise through the threshold, or starting at or above it.
    static bool shouldFireOnHotCrossing(std::optional<double> previousTempC, double currentTempC, double thresholdC);

private:
    void attachLaunchObserver();
    void registerNotificationCategory();
    void evaluateOnMain(const PowerState& state);
    void remember(const PowerState& state);
    void handleAppLaunch(const std::string& bundleID, const std::string& displayName);
    void fireIfNotCoolingDown(const LowPowerRule& rule, const std::string& title, const std::string& body);
    void markFired(const UUID& ruleID);
    void queue(void (LowPowerRulesEngine::*step)(double), double argument);
    std::shared_ptr<BatteryControlHelper> usableHelper() const;
    void activateHeatPauseIfNeeded(double);
    void considerHeatPauseRestore(double currentTempC);
    void endHeatPause();
    void persistHeatPauseState();
    // Tells the helper (and through it the screens) whether a pause holds and what it restores.
    void reportHeatPause();

    Inputs inputs_;
    Logger log_{"com.pelmox.app", "LowPowerRulesEngine"};
    Subscription launchObserver_;
    std::optional<double> lastBatteryPercent_;
    std::optional<double> lastBatteryTempC_;
    std::weak_ptr<BatteryControlHelper> helper_;
    std::optional<std::int64_t> prePauseChargeLimit_;
    bool heatPauseActive_ = false;
    bool lastKnownExternalConnected_ = true;
    std::optional<MonotonicTime> restoreSentAt_;  // a restore awaits its reply
    std::uint64_t pauseGeneration_ = 0;          // tells replies of an earlier pause apart
};

}  // namespace pelmox
