#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/BatteryControl/ChargeLimitFeed.h"
#include "ViewModels/Popover/ChargeLimitSectionModel.h"
#include "ViewModels/BatteryControl/ChargeLimitStatusPill.h"

namespace pelmox {

// The state behind the popover's "Charge Limit" section and its status pill, for one popover
// content view: the shared feed of the charge-limit views (facts, the section's activation of the
// charge-gate reader, the re-enable repair) plus the stamps of the pill's handshake. Main thread
// only.
//
// The handshake windows run on the injected monotonic clock; one single-shot deadline at the
// end of the next open window (commit + 4 s, gate change + 8 s) asks for a render, so the
// spinner never outlives its window when nothing else changes.
class ChargeLimitSectionController {
public:
    using HelperSource = ChargeLimitFeed::HelperSource;
    using Sources = ChargeLimitFeed::Sources;

    explicit ChargeLimitSectionController(Sources sources);
    ~ChargeLimitSectionController();
    ChargeLimitSectionController(const ChargeLimitSectionController&) = delete;
    ChargeLimitSectionController& operator=(const ChargeLimitSectionController&) = delete;

    ChargeLimitFacts facts() const { return feed_.facts(); }
    ChargeLimitSectionModel section() const { return ChargeLimitSectionModel::from(facts()); }
    ChargeLimitPill pill() const;
    const ChargeHandshakeStamps& stamps() const { return stamps_; }

    // The section came on screen or left it (see ChargeLimitFeed::appeared, disappeared).
    void sectionAppeared() { feed_.appeared(); }
    void sectionDisappeared() { feed_.disappeared(); }
    bool holdsGateActivation() const { return feed_.holdsGateActivation(); }
    const std::shared_ptr<ChargeGateReaderObservable>& gate() const { return feed_.gate(); }

    // "Re-enable advanced control": clears the last message and starts one recovery; ignored
    // while one runs.
    void reEnable() { feed_.reEnable(); }
    bool recoveryInFlight() const { return feed_.recoveryInFlight(); }
    const std::optional<std::string>& enableError() const { return feed_.enableError(); }

    // The strip is about to send a new limit to the helper.
    void chargeLimitCommitted();

    // "Set Up Battery Control" and "Open Battery Settings" (whose failure shows nothing here).
    void setUpBatteryControl() { feed_.setUpBatteryControl(); }
    void openBatterySettings() { (void)feed_.openBatterySettings(); }

    // Something the views show may have changed; render again.
    Signal<> changed;

private:
    void gateChanged(ChargeGateState previous);
    void armWindowTimer();
    void notify() { changed.emit(); }

    ChargeLimitFeed feed_;
    ChargeHandshakeStamps stamps_;
    std::uint64_t timerGeneration_ = 0;
    std::shared_ptr<ChargeLimitSectionController*> self_;  // weakly held by deadlines
    Subscription gateChanged_;
    Subscription changed_;
};

}  // namespace pelmox
