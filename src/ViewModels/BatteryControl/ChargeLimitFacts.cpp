/*
 * Derives what the charge-limit views show from one ChargeLimitFacts value: percentages, pill text
 * and colours, invitations, the limit's text and the strip's inputs. Nothing is kept between
 * calls, so the same facts give the same answers. Most choices are ordered tests in which the
 * first match wins, so moving a test changes what the user sees. Missing readings travel on as
 * empty optionals rather than as zeros.
 */
#include "ViewModels/BatteryControl/ChargeLimitFacts.h"

#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"

namespace pelmox {
namespace {

// Divides as doubles so that the fraction survives: 4000 of 5000 gives 80, where integer division
// would give 0. The result is not capped, so 5100 of 5000 gives 102. The guard keeps a zero or
// negative capacity out of the divisor.
std::optional<int> ratioPercent(std::int64_t part, std::int64_t whole) {
    if (whole < 1) return std::nullopt;
    return roundedInteger<int>(static_cast<double>(part) / static_cast<double>(whole) * 100);
}

}  // namespace

std::optional<int> chargeLimitMacOSPercent(const std::optional<PowerState>& reading) {
    if (!reading) return std::nullopt;
    // The power-source percentage wins whenever the reading carries one, even if it is 0;
    // batteryPercentage is only the fallback.
    if (reading->iopsPercent) return roundedInteger<int>(static_cast<double>(*reading->iopsPercent));
    return roundedInteger<int>(reading->batteryPercentage);
}

std::optional<int> chargeLimitPelmoxPercent(const std::optional<PowerState>& reading) {
    if (!reading) return std::nullopt;
    return ratioPercent(reading->currentCapacity_mAh, reading->designCapacity_mAh);
}

std::optional<int> chargeLimitRawHealthPercent(const std::optional<PowerState>& reading) {
    if (!reading) return std::nullopt;
    return ratioPercent(reading->maxCapacity_mAh, reading->designCapacity_mAh);
}

std::optional<int> chargeLimitAppleHealthPercent(const ChargeLimitFacts& facts) {
    // The system's figure is used whatever its value, while the reading's own health must be above
    // 0, so an unfilled 0 counts as not known instead of showing as 0%.
    if (facts.systemMaxCapacityPercent) {
        return roundedInteger<int>(static_cast<double>(*facts.systemMaxCapacityPercent));
    }
    if (facts.reading && facts.reading->batteryHealth > 0) return roundedInteger<int>(facts.reading->batteryHealth);
    return std::nullopt;
}

std::optional<ChargeLimitHelperPill> chargeLimitHelperPill(const ChargeLimitFacts& facts) {
    if (!facts.status.isEnabled() || !facts.onExternalPower()) return std::nullopt;
    // Heat is tested before the unverified write, so when both flags are set the pill reads
    // "Paused for Heat".
    if (facts.heatPauseActive) return ChargeLimitHelperPill{"Paused for Heat", ThemeColors::yellow()};
    if (facts.helperWriteUnverified) return ChargeLimitHelperPill{"Not Applied", ThemeColors::red()};
    return std::nullopt;
}

Color chargeLimitGateColor(ChargeLimitAvailability availability, bool isOnExternalPower, ChargeGateState gate) {
    if (availability != ChargeLimitAvailability::native) return SystemColors::secondary();
    // Power is tested before the gate, so on battery the colour is orange even if the gate still
    // reads charging or paused.
    if (!isOnExternalPower) return ThemeColors::orange();
    switch (gate) {
        case ChargeGateState::charging:
            return ThemeColors::blue();
        case ChargeGateState::paused:
            return ThemeColors::beige();
        case ChargeGateState::unknown:
        case ChargeGateState::unsupported:
            break;
    }
    return SystemColors::secondary();
}

// This and chargeLimitShowSetUpCTA ask for opposite values of userHasApprovedHelperBefore, so at
// most one of the two invitations applies to the same facts. Both go away once the helper is
// enabled.
bool chargeLimitShowReEnableCTA(const ChargeLimitFacts& facts) {
    return facts.isNative() && facts.userHasApprovedHelperBefore && !facts.status.isEnabled();
}

bool chargeLimitShowSetUpCTA(const ChargeLimitFacts& facts) {
    return facts.isNative() && facts.batteryControlAvailable && !facts.status.isEnabled() &&
           !facts.userHasApprovedHelperBefore;
}

std::string chargeLimitValueText(const ChargeLimitFacts& facts) {
    const auto percent = facts.limit.percent();
    if (!facts.isNative() || !percent) return "—";
    return std::to_string(*percent) + "%";
}

// Must stay in step with chargeLimitValueText: the dimmed value is meant for the dash. That one
// tests for a missing percent and this one for an unknown limit, so the two have to keep meaning
// the same thing.
double chargeLimitValueOpacity(const ChargeLimitFacts& facts) {
    return !facts.isNative() || facts.limit.isUnknown() ? 0.4 : 1.0;
}

std::string chargeLimitSublineText(const ChargeLimitFacts& facts) {
    switch (facts.availability) {
        case ChargeLimitAvailability::unsupportedOS:
            return "Update to macOS 26.4 (or later) to use Apple's native Charge Limit.";
        case ChargeLimitAvailability::intelMac:
            return "Apple's native Charge Limit is Apple Silicon only.";
        case ChargeLimitAvailability::noBattery:
            return "Apple's native Charge Limit requires a Mac with a battery.";
        case ChargeLimitAvailability::native:
            break;
    }
    // Only native availability gets this far. The tests then run from a missing limit to missing
    // power to the gate, so with a limit of 80 on battery the sentence is about connecting power,
    // whatever the gate says.
    const auto percent = facts.limit.percent();
    if (!percent) return "Open Settings to set a charge limit.";
    const std::string n = std::to_string(*percent);
    if (!facts.onExternalPower()) return "Limit set to " + n + "% — connect AC to charge.";
    switch (facts.gate) {
        case ChargeGateState::charging:
            return "Charging — will pause at " + n + "%.";
        case ChargeGateState::paused:
            return chargeLimitPausedSubline(*percent);
        case ChargeGateState::unknown:
        case ChargeGateState::unsupported:
            break;
    }
    return "Limit set to " + n + "%.";
}

// Without a reading the percentages taken from it, the draw, the capacities and the connection
// stay empty, though the Apple health figure can still come from the system. chargePaused is set
// either way, and it is false for an unknown or unsupported gate as well as for a charging one.
BatteryControlStripInputs batteryControlStripInputs(const ChargeLimitFacts& facts, bool isCompact) {
    BatteryControlStripInputs inputs;
    const auto& reading = facts.reading;
    inputs.currentCapacity = chargeLimitMacOSPercent(reading);
    inputs.macOSPercent = inputs.currentCapacity;
    inputs.pelmoxPercent = chargeLimitPelmoxPercent(reading);
    inputs.appleHealthPercent = chargeLimitAppleHealthPercent(facts);
    inputs.rawHealthPercent = chargeLimitRawHealthPercent(reading);
    if (reading) {
        inputs.currentDrawW = reading->smoothedWattage;
        inputs.maxCapacityMah = reading->maxCapacity_mAh;
        inputs.designCapacityMah = reading->designCapacity_mAh;
        inputs.externalConnected = reading->externalConnected;
    }
    inputs.isCompact = isCompact;
    inputs.chargePaused = facts.gate == ChargeGateState::paused;
    return inputs;
}

}  // namespace pelmox
