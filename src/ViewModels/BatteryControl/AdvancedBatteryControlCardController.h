#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Helper/HelperState.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/MainQueueTimer.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Services/HelperClient/HelperManagerTypes.h"
#include "Services/HelperClient/HelperProxy.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"
#include "ViewModels/TopOffRules/RuleSheetEnvironment.h"
#include "ViewModels/TopOffRules/TopOffRuleList.h"

namespace pelmox {

class HelperManager;
class NotificationCenter;
class PowerViewModel;
class LiveSettings;
class UrlOpener;
struct PelmoxSettings;

// The advanced battery-control card's state and behaviour behind its widgets: what its three
// sections read from the view model, the settings and the helper, the three slider settings it
// writes, and the manual top-up with its short-lived messages. Timed steps run on the injected
// clock and land on the main queue. Main thread only.
class AdvancedBatteryControlCardController {
public:
    // The helper manager as the card sees it.
    struct HelperSource {
        Published<HelperStatus>* status = nullptr;
        Published<std::optional<HelperState>>* state = nullptr;
        // The rules' heat pause while it holds; may be null (never).
        Published<std::optional<HeatPauseHold>>* heatPause = nullptr;
        std::function<bool()> controlAvailable;
        std::function<std::optional<HelperProxy>()> proxy;
        std::shared_ptr<void> keepAlive;  // the owner of the values above

        static HelperSource of(const std::shared_ptr<HelperManager>& manager);
    };

    struct Sources {
        PowerViewModel* viewModel = nullptr;          // required
        LiveSettings* settings = nullptr;          // required
        NotificationCenter* notifications = nullptr;  // null: nothing is posted
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        HelperSource helper;
        // The sandbox drives the readings: nothing is sent to the helper. Empty: never.
        std::function<bool()> sandboxEnabled;
        // Battery control is available on this Mac. Empty: not available.
        std::function<bool()> batteryControlAvailable;
        // Opens System Settings from the place rule sheet. Empty: it never opens.
        std::shared_ptr<UrlOpener> urls;
    };

    static constexpr Duration messageLifetime = std::chrono::seconds(3);
    // As the strip's top-up: the helper's reply, then its report of the run.
    static constexpr Duration topUpStartTimeout = std::chrono::seconds(6);
    static constexpr Duration topUpAcceptedTimeout = std::chrono::seconds(12);
    static constexpr const char* reconnectingMessage = "Reconnecting — try again";
    static constexpr const char* couldNotStartMessage = "Couldn’t start — try again";
    static constexpr const char* simulatedMessage = "Simulated mode — nothing sent";

    explicit AdvancedBatteryControlCardController(Sources sources);
    ~AdvancedBatteryControlCardController();
    AdvancedBatteryControlCardController(const AdvancedBatteryControlCardController&) = delete;
    AdvancedBatteryControlCardController& operator=(const AdvancedBatteryControlCardController&) = delete;

    // The sections show only while the helper is enabled; else the helper-disabled row.
    bool helperEnabled() const;
    bool batteryControlAvailable() const;

    AdvancedBatteryControlRules::TemperaturePause temperaturePause() const;
    std::int64_t threshold() const;
    std::int64_t hysteresis() const;
    std::int64_t sailingBand() const;
    // The recent temperature section.
    std::vector<std::pair<WallTime, double>> temperatureSamples() const;
    std::string timeScaleLabel() const;
    double textScaleMultiplier() const;

    // The slider rows: a whole value that differs from the stored one is stored and saved.
    void setThreshold(double position);
    void setHysteresis(double position);
    void setSailingBand(double position);

    // The scheduled top-off tiles.
    AdvancedBatteryControlRules::TriggerTile calendarTile() const;
    AdvancedBatteryControlRules::TriggerTile geofenceTile() const;
    AdvancedBatteryControlRules::TriggerTile manualTile() const;
    bool toppingUp() const;
    bool manualTopUpRequested() const { return manualTopUpRequested_; }
    const std::optional<std::string>& manualTopUpError() const { return manualTopUpError_; }

    // The Manual tile's click.
    void invokeManualTopUp();
    // The stored smart top-off rules the Calendar and Geofence tiles' popovers edit, and what
    // their entry sheets need.
    TopOffRuleList topOffRules() const;
    RuleSheetEnvironment ruleSheetEnvironment() const;

    // "Edit rules": the settings at their Battery Control section.
    void openBatteryControlSettings();
    // The helper-disabled row's click: the battery-control setup, when available.
    void launchSetup();

    // Something the card shows changed; render again.
    Signal<> changed;

private:
    void notify() { changed.emit(); }
    std::optional<HelperState> helperState() const;
    void helperStateChanged();
    void handleTopUpReply(bool success);
    void armTopUpTimeout(Duration timeout);
    void showManualTopUpError(const std::string& message);
    void store(double position, std::int64_t lowest, std::int64_t highest, std::int64_t PelmoxSettings::*field);

    Sources sources_;
    bool manualTopUpRequested_ = false;
    std::optional<std::string> manualTopUpError_;
    std::string pendingMessage_;  // the text the message timer will clear
    bool lastTopUpActive_ = false;
    MainQueueTimer messageTimer_;
    MainQueueTimer topUpTimer_;
    std::shared_ptr<AdvancedBatteryControlCardController*> self_;  // weakly held by replies
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
