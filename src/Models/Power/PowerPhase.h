#pragma once

#include <string_view>

#include "Models/History/PowerSessionMode.h"
#include "Platform/Hardware/ThermalState.h"

namespace pelmox {

struct PowerSnapshot;

// What the Mac's charging situation is. Decides what the whole user interface says.
enum class PowerPhase {
    draining,
    charging,
    trickleCharge,
    full,
    onHold,
    chargeLimitHold,
    thermalHold,
    supplementing,
    bootSurge,
    noBattery,
};

// The inputs of phase detection that do not come from the snapshot.
struct PowerPhaseDetectionContext {
    ThermalState thermalState = ThermalState::nominal;
    double secondsSinceWake = 0;  // since the monitor last reset after wake, start-up or reset
};

// Display text per case ("On Battery", "Charging", ...).
std::string_view label(PowerPhase phase);
// A stable identifier per case ("draining", "trickleCharge", ...) for logs and JSON.
std::string_view caseName(PowerPhase phase);

// Classifies one snapshot with its smoothed battery wattage (W, positive while charging). Pure.
PowerPhase powerPhaseFrom(const PowerSnapshot& snapshot, double smoothedWattage,
                          const PowerPhaseDetectionContext& context);

// The session mode of one reading. An active force discharge wins over every phase.
PowerSessionMode classifySessionMode(PowerPhase phase, bool forceDischargeActive);

}  // namespace pelmox
