/*
 * Classifies a snapshot and its smoothed wattage into one phase, then maps that phase to display
 * text, identifier, session mode and whether a time estimate makes sense. Detection is a chain of
 * early returns, so the order of the tests is their priority: battery present, external power,
 * full charge, hold, and only then the wattage bands. The mapping switches name every phase and
 * have no default; the return after each one covers a value outside the enumeration.
 */
#include "Models/Power/PowerPhase.h"

#include "Models/Power/PowerSnapshot.h"
#include "Models/Power/TimeEstimatePhase.h"

namespace pelmox {
namespace {

// A slight discharge on external power, down to and including -0.5 W, does not yet count as
// supplementing.
constexpr double supplementingBelowW = -0.5;
constexpr double chargingFromW = 5.0;
constexpr double bootSurgeWindowS = 15;

// The charger holds a battery that is not charging; tells the cause apart.
PowerPhase holdPhase(std::int64_t reason, ThermalState thermal) {
    // Heat is tested before the charge limit, so a value with both kinds of bits set gives
    // thermalHold. A serious or critical thermal state has the same effect without the bit.
    if ((reason & PowerSnapshot::thermalHoldBit) != 0) return PowerPhase::thermalHold;
    if (thermal == ThermalState::serious || thermal == ThermalState::critical) {
        return PowerPhase::thermalHold;
    }
    if ((reason & PowerSnapshot::chargeLimitBits) != 0) return PowerPhase::chargeLimitHold;
    return PowerPhase::onHold;
}

}  // namespace

bool timeEstimateIsMeaningful(PowerPhase phase) {
    switch (phase) {
        case PowerPhase::draining:
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
        case PowerPhase::supplementing:
            return true;
        case PowerPhase::full:
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold:
        case PowerPhase::thermalHold:
        case PowerPhase::bootSurge:
        case PowerPhase::noBattery:
            return false;
    }
    return false;
}

std::string_view label(PowerPhase phase) {
    switch (phase) {
        case PowerPhase::draining: return "On Battery";
        case PowerPhase::charging: return "Charging";
        case PowerPhase::trickleCharge: return "Plugged In";
        case PowerPhase::full: return "Fully Charged";
        case PowerPhase::onHold: return "On Hold";
        case PowerPhase::chargeLimitHold: return "Charge Limit";
        case PowerPhase::thermalHold: return "Thermal Hold";
        case PowerPhase::supplementing: return "Supplementing";
        case PowerPhase::bootSurge: return "Boot Surge";
        case PowerPhase::noBattery: return "No Battery";
    }
    return "";
}

std::string_view caseName(PowerPhase phase) {
    switch (phase) {
        case PowerPhase::draining: return "draining";
        case PowerPhase::charging: return "charging";
        case PowerPhase::trickleCharge: return "trickleCharge";
        case PowerPhase::full: return "full";
        case PowerPhase::onHold: return "onHold";
        case PowerPhase::chargeLimitHold: return "chargeLimitHold";
        case PowerPhase::thermalHold: return "thermalHold";
        case PowerPhase::supplementing: return "supplementing";
        case PowerPhase::bootSurge: return "bootSurge";
        case PowerPhase::noBattery: return "noBattery";
    }
    return "";
}

// Strict less-than tests throughout, so a NaN wattage fails every comparison: a full battery
// stays full and anything else on external power reads as charging.
PowerPhase powerPhaseFrom(const PowerSnapshot& s, double w, const PowerPhaseDetectionContext& context) {
    if (!s.batteryInstalled) return PowerPhase::noBattery;
    if (!s.externalConnected) return PowerPhase::draining;
    // An absent reason acts as no bits set, which leaves the hold to be judged by the thermal
    // state alone.
    const std::int64_t reason = s.notChargingReason.value_or(0);
    if (s.fullyCharged) {
        // The window excludes its end. A full battery at -2 W is in bootSurge 10 s after the
        // reset, but full again from 15 s on.
        const bool justWoke = context.secondsSinceWake < bootSurgeWindowS;
        return (w < supplementingBelowW && justWoke) ? PowerPhase::bootSurge : PowerPhase::full;
    }
    // This catches discharge too: at -8 W a battery that is not charging is on hold, and only one
    // flagged as charging reaches supplementing below. With that flag set, 3 W gives trickleCharge
    // and 5 W gives charging. From 5 W up the wattage outweighs a missing flag.
    if (!s.isCharging && w < chargingFromW) return holdPhase(reason, context.thermalState);
    if (w < supplementingBelowW) return PowerPhase::supplementing;
    if (w < chargingFromW) return PowerPhase::trickleCharge;
    return PowerPhase::charging;
}

PowerSessionMode classifySessionMode(PowerPhase phase, bool forceDischargeActive) {
    // Tested ahead of the switch, so it applies even to noBattery.
    if (forceDischargeActive) return PowerSessionMode::forceDischarge;
    switch (phase) {
        case PowerPhase::draining:
            return PowerSessionMode::battery;
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
            return PowerSessionMode::charging;
        case PowerPhase::full:
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold:
        case PowerPhase::thermalHold:
            return PowerSessionMode::holding;
        case PowerPhase::supplementing:
        // Both phases mean that the battery discharges while external power is connected, so they
        // share one mode.
        case PowerPhase::bootSurge:
            return PowerSessionMode::supplementing;
        case PowerPhase::noBattery:
            return PowerSessionMode::legacy;
    }
    return PowerSessionMode::legacy;
}

}  // namespace pelmox
