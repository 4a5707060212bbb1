#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Helper/HelperState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/MainQueueTimer.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Services/HelperClient/HelperProxy.h"
#include "ViewModels/BatteryControl/BatteryControlStripModel.h"

namespace pelmox {

class Announcer;
class ExternalDisplayProbe;
class HelperManager;
class LidState;

// What the battery-control strip keeps for as long as it lives; its widgets only show it.
struct BatteryControlStripState {
    double sliderValue = BatteryControlStripRules::defaultSliderValue;
    // The slider shows a limit: the person's (held, or restored after a heat pause), or one they
    // are choosing. Without one the helper holds none and the slider rests at 100.
    bool hasLimit = false;
    // The helper's limit reached the slider once: the gauge takes input from then on.
    bool hasLoadedHelperState = false;
    bool gaugeInteracting = false;
    bool dischargeDisplayWarningAcknowledged = false;
    // The sheet to confirm before a forced discharge starts, while it shows.
    std::optional<DischargePreflight> permissionPayload;
    // The last failed command's sentence, under the action row.
    std::optional<std::string> dischargeErrorMessage;
    // The last present battery draws in watts, oldest first, at most 30.
    std::deque<double> recentDrawSamples;
    // A top-up, forced discharge or stop of one was sent and has not visibly taken effect.
    bool topUpRequested = false;
    bool dischargePending = false;
    bool dischargeStopPending = false;
    bool isLidClosed = false;
    bool externalDisplayConnected = false;
};

// The battery-control strip's state and behaviour behind its widgets: the slider and its
// debounced commit to the helper, the bursts of helper-state refreshes after a command, the
// transient error, the reactions to new readings and to the helper's state, and the watch of the
// lid and the external displays while the strip is on screen. Timed steps run on the injected
// clock and land on the main queue. Main thread only.
class BatteryControlStripController {
public:
    // The helper manager as the strip sees it.
    struct HelperSource {
        Published<std::optional<HelperState>>* state = nullptr;
        // The helper's proxy while commands may be sent, else none.
        std::function<std::optional<HelperProxy>()> controlProxy;
        // Starts one read of the helper's state; returns at once.
        std::function<void()> refreshNow;
        // The rules' heat pause while it holds; may be null (never).
        Published<std::optional<HeatPauseHold>>* heatPause = nullptr;
        // Why commands cannot be sent now (not connected, being updated); none when they can.
        std::function<std::optional<std::string>()> blockedReason;
        std::shared_ptr<void> keepAlive;  // the owner of the values above

        static HelperSource of(const std::shared_ptr<HelperManager>& manager);
    };

    struct Sources {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        HelperSource helper;
        // The sandbox drives the readings: nothing is sent to the helper. Empty: never.
        std::function<bool()> sandboxEnabled;
        // Null: lid open, no external display.
        std::shared_ptr<const LidState> lid;
        std::shared_ptr<const ExternalDisplayProbe> displays;
        std::shared_ptr<Announcer> announcer;
        // The settings' experimental clamshell discharge. Empty: off.
        std::function<bool()> clamshellDischargeSwitch;
    };

    static constexpr Duration debounceDelay = std::chrono::milliseconds(500);
    static constexpr Duration errorLifetime = std::chrono::seconds(6);
    static constexpr Duration burstInterval = std::chrono::seconds(1);
    static constexpr Duration watchInterval = std::chrono::seconds(2);
    static constexpr int commitBurstSeconds = 6;
    static constexpr int dischargeBurstSeconds = 12;
    static constexpr Duration dischargeStartTimeout = std::chrono::seconds(45);
    static constexpr Duration dischargeStopTimeout = std::chrono::seconds(12);
    static constexpr Duration topUpStartTimeout = std::chrono::seconds(6);
    // After the helper accepted a top-up: how long it has to report it running.
    static constexpr Duration topUpAcceptedTimeout = std::chrono::seconds(12);

    // `onChargeLimitCommit` runs just before a new limit is sent to the helper.
    explicit BatteryControlStripController(Sources sources, std::function<void()> onChargeLimitCommit = {});
    ~BatteryControlStripController();
    BatteryControlStripController(const BatteryControlStripController&) = delete;
    BatteryControlStripController& operator=(const BatteryControlStripController&) = delete;

    const BatteryControlStripState& state() const { return state_; }
    const BatteryControlStripInputs& inputs() const { return inputs_; }
    std::optional<HelperState> helperState() const;

    // New readings from the host; the reactions run for each value that changed since the
    // previous call (the first call only sets them).
    void setInputs(const BatteryControlStripInputs& inputs);
    // On screen: the helper's limit is copied to the slider, the lid and displays read, and the
    // watch started. Off screen: a limit still waiting for its debounce is sent at once, every
    // timer ends and the error goes.
    void appeared();
    void disappeared();
    bool isShown() const { return shown_; }

    // The gauge.
    void setSliderValueFromGauge(double value);
    void setGaugeInteracting(bool interacting);
    void scheduleDebouncedCommit();
    void commitSliderValue();
    bool debouncePending() const { return debounce_.isSet(); }

    // Asks for the helper's state now and then once a second, `seconds` times in all; a new
    // burst replaces a running one.
    void startStateRefreshBurst(int seconds);
    bool burstRunning() const { return burst_.isSet(); }
    // Shows `message` under the action row for six seconds.
    void showTransientCardError(std::string message);

    // Derived values.
    int sliderLimit() const { return BatteryControlStripRules::sliderLimit(state_.sliderValue); }
    std::optional<int> displayPercent() const { return BatteryControlStripRules::displayPercent(inputs_); }
    bool isOnExternalPower() const { return BatteryControlStripRules::isOnExternalPower(inputs_); }
    bool isDischargeActive() const;
    std::optional<HeatPauseHold> heatPause() const;
    // Why the gauge and the pills cannot act now (also a heat pause); none when they can.
    std::optional<std::string> blockedReason() const;
    BatteryControlMode currentMode() const;
    BatteryControlStripLayout layout() const;
    std::optional<std::string> chargeCeilingText() const;
    std::optional<int> sailingBandResumePercent() const;

    // The action pills and what they read.
    BatteryControlStripActionFacts actionFacts() const;
    BatteryControlStripPill forceDischargePill() const { return BatteryControlStripActions::forceDischargePill(actionFacts()); }
    BatteryControlStripPill topUpPill() const { return BatteryControlStripActions::topUpPill(actionFacts()); }
    TopUpMode topUpMode() const { return BatteryControlStripActions::topUpMode(actionFacts()); }

    // The force-discharge pill's click: a stop while a discharge runs, else a start, which may
    // first ask for a preflight sheet.
    void invokeForceDischarge();
    // Starts the discharge without further questions (also the sheet's confirmation).
    void beginForceDischarge();
    void confirmPreflight();
    void cancelPreflight();
    // The top-up pill's click: halts a running top-off, else starts one.
    void performTopUpAction();

    // A stop of a forced discharge settles once the helper no longer reports the discharge and
    // the battery is not clearly draining (`drawW` none or at least -3 W).
    void maybeClearStopPendingIfSettled(std::optional<double> drawW);
    void clearDischargePending();
    void clearDischargeStopPending();

    // Something the strip shows changed; render again.
    Signal<> changed;

private:
    void notify() { changed.emit(); }
    void helperStateChanged();
    // The slider takes the person's limit (100 without one); announced when `announce`.
    void showPersonLimit(std::optional<std::int64_t> limit, bool announce);
    void drawChanged(double drawW);
    void externalPowerChanged(bool onExternalPower);
    void dischargeActiveChanged(bool active);
    void readLidAndDisplays();
    void watchTick();
    void burstTick(int remaining);
    void handleCommitReply(bool success, const std::optional<HelperErrorInfo>& error);
    std::optional<HelperProxy> controlProxy() const;
    bool sandboxed() const { return sources_.sandboxEnabled && sources_.sandboxEnabled(); }
    // A reply handler that runs `handle` on the main queue while this strip lives.
    HelperProxy::SuccessReply onMain(
        std::function<void(BatteryControlStripController&, bool, const std::optional<HelperErrorInfo>&)> handle);
    void sendForceDischarge(bool on);
    void dispatchForceDischarge(bool on, bool keepAwakeArmed);
    void handleDischargeReply(bool on, bool keepAwakeArmed, bool success, const std::optional<HelperErrorInfo>& error);
    void invokeTopUp();
    void invokeCancelTopUp();
    void handleTopUpReply(bool success, const std::optional<HelperErrorInfo>& error);
    // Drops a top-up request the helper has not reported running within `timeout`.
    void armTopUpTimeout(Duration timeout, bool saysWhy);

    Sources sources_;
    BatteryControlStripInputs inputs_;
    bool hasInputs_ = false;
    std::function<void()> onChargeLimitCommit_;
    BatteryControlStripState state_;
    bool shown_ = false;
    // The person's limit as last seen: none while the helper's state is not known.
    std::optional<std::optional<std::int64_t>> lastPersonLimit_;
    bool lastDischargeActive_ = false;
    MainQueueTimer debounce_;
    MainQueueTimer errorTimer_;
    MainQueueTimer dischargePendingTimer_;
    MainQueueTimer dischargeStopPendingTimer_;
    MainQueueTimer burst_;
    MainQueueTimer topUpPendingTimer_;
    MainQueueTimer watch_;
    std::shared_ptr<BatteryControlStripController*> self_;  // weakly held by replies
    Subscription helperSubscription_;
    Subscription heatPauseSubscription_;
};

}  // namespace pelmox
