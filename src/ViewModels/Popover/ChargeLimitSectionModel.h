#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/Power/PowerState.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"
#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

// Everything the popover's charge-limit section and its status pill read for one render.
struct ChargeLimitFacts {
    ChargeLimitAvailability availability = ChargeLimitAvailability::native;
    HelperStatus status;
    bool helperOutdated = false;
    StaleHelperPhase stalePhase = StaleHelperPhase::none;
    InferredLimit limit = InferredLimit::unknown();
    // The limit the helper holds the battery at while it is enabled and one is set.
    std::optional<std::int64_t> helperLimitPercent;
    ChargeGateState gate = ChargeGateState::unknown;
    std::optional<PowerState> reading;
    // The maximum capacity the system reports, when known.
    std::optional<std::int64_t> systemMaxCapacityPercent;
    bool userHasApprovedHelperBefore = false;
    // This Mac can run the application's own battery control at all.
    bool batteryControlAvailable = false;

    bool onExternalPower() const { return reading && reading->externalConnected; }
};

// The three ways the section shows the charge limit.
enum class ChargeLimitLayout {
    control,      // the helper is enabled: the battery-control strip
    reEnable,     // approved once, not enabled now: why, and a button to bring it back
    systemLimit,  // the limit the system applies, as far as it can be told
};

// What the battery-control strip is built with in the popover (its compact form).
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

bool chargeLimitShowReEnableCTA(const ChargeLimitFacts& facts);
bool chargeLimitShowSetUpCTA(const ChargeLimitFacts& facts);
ChargeLimitLayout chargeLimitLayout(const ChargeLimitFacts& facts);
// "80%", or the em dash when the system's limit is not available or not known.
std::string chargeLimitValueText(const ChargeLimitFacts& facts);
// The value's opacity of the primary colour: 0.4 when it is the dash, else 1.
double chargeLimitValueOpacity(const ChargeLimitFacts& facts);
std::string chargeLimitSublineText(const ChargeLimitFacts& facts);
BatteryControlStripInputs batteryControlStripInputs(const ChargeLimitFacts& facts);

// The section as one render shows it.
struct ChargeLimitSectionModel {
    ChargeLimitLayout layout = ChargeLimitLayout::systemLimit;
    // Control: the notice above the strip, with its phase.
    bool showsOutdatedRow = false;
    StaleHelperPhase outdatedPhase = StaleHelperPhase::none;
    BatteryControlStripInputs strip;
    // Re-enable.
    std::string reEnableMessage;
    // System limit.
    std::string valueText;
    double valueOpacity = 1;
    std::string sublineText;
    bool showsSetUpButton = false;
    bool showsBatterySettingsButton = false;

    static ChargeLimitSectionModel from(const ChargeLimitFacts& facts);

    bool operator==(const ChargeLimitSectionModel&) const = default;
};

}  // namespace pelmox
