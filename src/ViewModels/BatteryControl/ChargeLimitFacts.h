#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/Power/PowerState.h"
#include "Platform/Values/Color.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"
#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

// Everything the charge-limit views (the popover's section and pill, the dashboard's card) read
// for one render, and the rules they share. Pure.
struct ChargeLimitFacts {
    ChargeLimitAvailability availability = ChargeLimitAvailability::native;
    HelperStatus status;
    bool helperOutdated = false;
    StaleHelperPhase stalePhase = StaleHelperPhase::none;
    InferredLimit limit = InferredLimit::unknown();
    // The limit the helper holds the battery at while it is enabled and one is set.
    std::optional<std::int64_t> helperLimitPercent;
    // While the helper is enabled: its last charging write did not read back equal, so whatever
    // holds the charge it is not its limit.
    bool helperWriteUnverified = false;
    // While the helper is enabled: the rules hold charging for heat.
    bool heatPauseActive = false;
    ChargeGateState gate = ChargeGateState::unknown;
    std::optional<PowerState> reading;
    // The maximum capacity the system reports, when known.
    std::optional<std::int64_t> systemMaxCapacityPercent;
    bool userHasApprovedHelperBefore = false;
    // This Mac can run the application's own battery control at all.
    bool batteryControlAvailable = false;

    bool onExternalPower() const { return reading && reading->externalConnected; }
    bool isNative() const { return availability == ChargeLimitAvailability::native; }
    // What the status pills go by. While Pelmox's helper holds the charge, a system without a
    // charge limit of its own still has a charge gate to report: asking for a newer macOS there
    // would tell the person that working battery control does not work.
    ChargeLimitAvailability pillAvailability() const {
        if (availability == ChargeLimitAvailability::unsupportedOS && status.isEnabled()) {
            return ChargeLimitAvailability::native;
        }
        return availability;
    }
    // The limit the charge is held at: the helper's while it is enabled and holds one (it knows
    // it), else the system's as inferred.
    InferredLimit heldLimit() const {
        if (status.isEnabled() && helperLimitPercent) return InferredLimit::inferred(static_cast<int>(*helperLimitPercent));
        return limit;
    }
    // The helper is outdated or being replaced: the notice row shows.
    bool showsOutdatedNotice() const { return helperOutdated || stalePhase != StaleHelperPhase::none; }
};

// What the battery-control strip is built with: the popover passes its compact form, the card
// the regular one.
struct BatteryControlStripInputs {
    std::optional<int> currentCapacity;
    std::optional<double> currentDrawW;
    std::optional<int> macOSPercent;
    std::optional<int> pelmoxPercent;
    std::optional<std::int64_t> maxCapacityMah;
    std::optional<std::int64_t> designCapacityMah;
    std::optional<int> appleHealthPercent;
    std::optional<int> rawHealthPercent;
    std::optional<bool> externalConnected;
    bool isCompact = true;
    std::optional<bool> chargePaused;

    bool operator==(const BatteryControlStripInputs&) const = default;
};

// Percentages of a reading, each rounded half away from zero; a value that is not a finite
// number, or a ratio over a design capacity below 1 mAh, gives none.
std::optional<int> chargeLimitMacOSPercent(const std::optional<PowerState>& reading);
std::optional<int> chargeLimitPelmoxPercent(const std::optional<PowerState>& reading);
std::optional<int> chargeLimitRawHealthPercent(const std::optional<PowerState>& reading);
// The system's own figure when known, else the reading's health when above 0.
std::optional<int> chargeLimitAppleHealthPercent(const ChargeLimitFacts& facts);

// While the helper is enabled, what its state says over the gate's word, on external power: a
// heat pause ("Paused for Heat", yellow) or a limit it could not apply ("Not Applied", red).
struct ChargeLimitHelperPill {
    std::string text;
    Color color;
};
std::optional<ChargeLimitHelperPill> chargeLimitHelperPill(const ChargeLimitFacts& facts);

// The pill's colour for the charge gate: secondary where the system has no limit, orange on
// battery, then the gate's own (blue while it lets charge in, beige while it holds).
Color chargeLimitGateColor(ChargeLimitAvailability availability, bool isOnExternalPower, ChargeGateState gate);
// Approved once, not enabled now: why, and a button to bring it back.
bool chargeLimitShowReEnableCTA(const ChargeLimitFacts& facts);
// Never approved, and this Mac could run battery control: the invitation to set it up.
bool chargeLimitShowSetUpCTA(const ChargeLimitFacts& facts);
// "80%", or the em dash when the system's limit is not available or not known.
std::string chargeLimitValueText(const ChargeLimitFacts& facts);
// The value's opacity of the primary colour: 0.4 when it is the dash, else 1.
double chargeLimitValueOpacity(const ChargeLimitFacts& facts);
// The sentence under the value: why there is no limit, or what the limit does right now.
std::string chargeLimitSublineText(const ChargeLimitFacts& facts);
BatteryControlStripInputs batteryControlStripInputs(const ChargeLimitFacts& facts, bool isCompact = true);

}  // namespace pelmox
