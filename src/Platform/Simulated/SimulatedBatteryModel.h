#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Simulated/SimulatedMachine.h"

namespace pelmox {

// What the SMC charge-control keys and the system's native charge limit ask of the charger
// (see SimulatedSmcChargeControl).
struct SimulatedChargeControl {
    bool chargingInhibited = false;  // hold the battery where it is on the adapter
    bool forceDischarge = false;     // run from the battery although the adapter is plugged in
    std::int64_t chargeLimitPercent = 100;  // native limit: held once the charge reaches it

    bool operator==(const SimulatedChargeControl&) const = default;
};

// The battery's electrical situation at one instant. Current and power are positive while
// energy flows into the battery. Energy balances: systemPowerIn_W = systemLoad_W +
// batteryPower_W() whenever the pack can carry the load (not when it is empty, nor beyond the
// largest power it can deliver, some 300 W).
struct SimulatedBatteryReading {
    double voltage_mV = 0;
    double current_mA = 0;
    bool externalConnected = false;
    bool isCharging = false;
    bool fullyCharged = false;
    std::int64_t notChargingReason = 0;  // bit 0: held at a charge limit
    double systemPowerIn_W = 0;          // from the adapter into the Mac
    double systemLoad_W = 0;             // what the system draws
    double wallPower_W = 0;              // from the wall, charger losses included
    double systemVoltageIn_mV = 0;
    double percent = 0;                  // charge of the full-charge capacity, 0...100
    std::optional<double> minutesToFull;
    std::optional<double> minutesToEmpty;

    double batteryPower_W() const { return voltage_mV * current_mA / 1e6; }
};

// The simulated battery and charger: a lithium-ion pack charged at constant current up to 80 %
// and with a tapering current above, held when full or inhibited, and drained by the load on
// battery power. Power passes the pack's terminals at the terminal voltage (open-circuit
// voltage plus the drop across the cells' resistance). Pure functions of the machine; no I/O,
// no clock; any machine that passed SimulatedMachine::fromJson is advanced in bounded time.
struct SimulatedBatteryModel {
    static constexpr double adapterEfficiency = 0.92;
    static constexpr double maxChargeRatePerHour = 0.5;  // of the full-charge capacity
    static constexpr double taperFromSoc = 0.8;

    static SimulatedBatteryReading reading(const SimulatedMachine& machine, const SimulatedChargeControl& control);

    // Seconds until the battery, at the current it carries now, reaches its next visible change:
    // the whole percentage moving on (a half-percent boundary), a native charge limit, full or
    // empty. No value while no current flows. The current drifts slowly with the charge (and
    // falls in the taper), so the estimate is close, not exact: look again before it.
    static std::optional<double> secondsUntilVisibleChange(const SimulatedMachine& machine,
                                                           const SimulatedChargeControl& control);

    // Moves the battery state from machine.updatedAt to `to` in steps of at least 10 s (more for
    // long gaps), under unchanged inputs, and sets updatedAt to `to`. A `to` before updatedAt
    // only re-anchors the machine at `to`.
    static void advance(SimulatedMachine& machine, const SimulatedChargeControl& control, WallTime to);
};

}  // namespace pelmox
