#pragma once

namespace pelmox {

// What the Mac is doing with its battery at one reading, in the order the phases are listed
// everywhere (pickers, exports, session classification).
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

}  // namespace pelmox
