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
#include "ViewModels/Popover/ChargeLimitSectionModel.h"
#include "ViewModels/Popover/ChargeLimitStatusPill.h"

namespace pelmox {

class ChargeGateReaderObservable;
class HelperManager;
class NotificationCenter;
class SettingsManager;

// The state behind the popover's "Charge Limit" section and its status pill, for one popover
// content view: gathers what they read, keeps the stamps of the handshake, the message of the
// last re-enable attempt and the section's one activation of the charge-gate reader, and tells
// the views when to render again. Main thread only; every source publishes there.
//
// The handshake windows run on the injected monotonic clock; one single-shot deadline at the
// end of the next open window (commit + 4 s, gate change + 8 s) asks for a render, so the
// spinner never outlives its window when nothing else changes.
class ChargeLimitSectionController {
public:
    // The helper manager as the section sees it.
    struct HelperSource {
        Published<HelperStatus>* status = nullptr;
        Published<bool>* helperOutdated = nullptr;
        Published<StaleHelperPhase>* stalePhase = nullptr;
        Published<std::optional<HelperState>>* helperState = nullptr;
        // The repair behind "Re-enable advanced control": none when control is back, else the
        // sentence to show. Never throws.
        std::function<Task<std::optional<std::string>>()> recoverAdvancedControl;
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
        SettingsManager* settings = nullptr;
        // The maximum capacity the system reports and its refresh; both may be empty.
        Published<std::optional<std::int64_t>>* systemMaxCapacityPercent = nullptr;
        std::function<void()> refreshSystemHealth;
        std::function<ChargeLimitAvailability()> availability;
        std::function<bool()> batteryControlAvailable;
        std::function<bool()> openBatterySettings;
        NotificationCenter* notifications = nullptr;
    };

    explicit ChargeLimitSectionController(Sources sources);
    ~ChargeLimitSectionController();
    ChargeLimitSectionController(const ChargeLimitSectionController&) = delete;
    ChargeLimitSectionController& operator=(const ChargeLimitSectionController&) = delete;

    ChargeLimitFacts facts() const;
    ChargeLimitSectionModel section() const { return ChargeLimitSectionModel::from(facts()); }
    ChargeLimitPill pill() const;
    const ChargeHandshakeStamps& stamps() const { return stamps_; }

    // The section came on screen: the availability is read again, the gate reader gets this
    // section's activation (once, however often it is called) and the system's health figure is
    // refreshed when stale.
    void sectionAppeared();
    // The section left the screen: its activation is given back, when it holds one.
    void sectionDisappeared();
    bool holdsGateActivation() const { return sectionActivation_.held(); }
    const std::shared_ptr<ChargeGateReaderObservable>& gate() const { return sources_.gate; }

    // "Re-enable advanced control": clears the last message and starts one recovery; ignored
    // while one runs.
    void reEnable();
    bool recoveryInFlight() const { return recoveryInFlight_; }
    const std::optional<std::string>& enableError() const { return enableError_; }

    // The strip is about to send a new limit to the helper.
    void chargeLimitCommitted();

    // "Set Up Battery Control" and "Open Battery Settings".
    void setUpBatteryControl();
    void openBatterySettings();

    // Something the views show may have changed; render again.
    Signal<> changed;

private:
    void subscribe();
    void gateStateArrived(ChargeGateState state);
    void armWindowTimer();
    void notify() { changed.emit(); }

    Sources sources_;
    ChargeLimitAvailability availability_ = ChargeLimitAvailability::native;
    InferredLimit limit_ = InferredLimit::unknown();
    ChargeGateState lastGate_;
    ChargeHandshakeStamps stamps_;
    std::optional<std::string> enableError_;
    bool recoveryInFlight_ = false;
    ChargeGateActivation sectionActivation_;
    std::uint64_t timerGeneration_ = 0;
    std::shared_ptr<ChargeLimitSectionController*> self_;  // weakly held by deadlines and tasks
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
