#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Helper/HelperState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/CurrentValueSubject.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Concurrency/Task.h"
#include "Services/ChargeLimit/ChargeGateActivation.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "ViewModels/BatteryControl/ChargeLimitFacts.h"

namespace pelmox {

class ChargeGateReaderObservable;
class HelperManager;
class NotificationCenter;
class LiveSettings;

// What one charge-limit view (the popover's section, the dashboard's card) reads of the
// application and the actions they share: gathers the facts, holds the view's one activation of
// the charge-gate reader while it is on screen, runs the re-enable repair one at a time and keeps
// its message, and tells the view when something it reads changed. Main thread only; every
// source publishes there.
class ChargeLimitFeed {
public:
    // The helper manager as the views see it.
    struct HelperSource {
        Published<HelperStatus>* status = nullptr;
        Published<bool>* helperOutdated = nullptr;
        Published<StaleHelperPhase>* stalePhase = nullptr;
        Published<std::optional<HelperState>>* helperState = nullptr;
        Published<std::optional<HeatPauseHold>>* heatPause = nullptr;  // may be null
        // The repair behind "Re-enable advanced control": none when control is back, else the
        // sentence to show. Never throws.
        std::function<Task<std::optional<std::string>>()> recoverAdvancedControl;
        // While approval is awaited: looks at the registration now. May be empty.
        std::function<void()> checkApprovalNow;
        std::shared_ptr<void> keepAlive;  // the owner of the values above

        static HelperSource of(const std::shared_ptr<HelperManager>& manager);
    };

    struct Sources {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        Published<std::optional<PowerState>>* reading = nullptr;  // the view model's latest reading
        std::shared_ptr<ChargeGateReaderObservable> gate;
        ValuePublisher<InferredLimit> limit;  // empty: the limit stays unknown
        HelperSource helper;
        LiveSettings* settings = nullptr;
        // The maximum capacity the system reports and its refresh; both may be empty.
        Published<std::optional<std::int64_t>>* systemMaxCapacityPercent = nullptr;
        std::function<void()> refreshSystemHealth;
        std::function<ChargeLimitAvailability()> availability;
        std::function<bool()> batteryControlAvailable;
        std::function<bool()> openBatterySettings;
        NotificationCenter* notifications = nullptr;
    };

    explicit ChargeLimitFeed(Sources sources);
    ~ChargeLimitFeed();
    ChargeLimitFeed(const ChargeLimitFeed&) = delete;
    ChargeLimitFeed& operator=(const ChargeLimitFeed&) = delete;

    ChargeLimitFacts facts() const;
    const Sources& sources() const { return sources_; }
    Clock& clock() const { return *sources_.clock; }

    // The view came on screen: the availability is read again, the gate reader gets this view's
    // activation (once, however often it is called), the system's health figure is refreshed
    // when stale and an approval awaited is looked for at once.
    void appeared();
    // The view left the screen: its activation is given back, when it holds one.
    void disappeared();
    bool holdsGateActivation() const { return activation_.held(); }
    const std::shared_ptr<ChargeGateReaderObservable>& gate() const { return sources_.gate; }

    // "Re-enable advanced control": clears the last message and starts one recovery; ignored
    // while one runs.
    void reEnable();
    bool recoveryInFlight() const { return recoveryInFlight_; }
    const std::optional<std::string>& enableError() const { return enableError_; }

    // "Set Up Battery Control": asks the application for the battery-control set-up.
    void setUpBatteryControl();
    // "Open Battery Settings": whether the pane opened.
    bool openBatterySettings();

    // The gate moved from the first state to the second; emitted before `changed`.
    Signal<ChargeGateState, ChargeGateState> gateChanged;
    // Something the views show may have changed; render again.
    Signal<> changed;

private:
    void subscribe();
    void notify() { changed.emit(); }

    Sources sources_;
    ChargeLimitAvailability availability_ = ChargeLimitAvailability::native;
    InferredLimit limit_ = InferredLimit::unknown();
    ChargeGateState lastGate_;
    std::optional<std::string> enableError_;
    bool recoveryInFlight_ = false;
    ChargeGateActivation activation_;
    std::shared_ptr<ChargeLimitFeed*> self_;  // weakly held by tasks
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
