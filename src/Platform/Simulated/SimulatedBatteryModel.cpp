#include "Platform/Simulated/SimulatedBatteryModel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

constexpr double cellResistance_ohm = 0.03;
constexpr double taperFloor = 0.1;  // of the full charge current, for the last few percent
constexpr double ambient_C = 27;
constexpr double heatPerLoadWatt_C = 0.02;
constexpr double heatPerBatteryWatt_C = 0.15;
constexpr double thermalTimeConstant_s = 600;
constexpr double maxAdvance_s = 30.0 * 86400;
constexpr double minStep_s = 10;
constexpr double maxSteps = 20000;

// Open-circuit voltage of one cell over the state of charge, piecewise linear.
double cellOpenCircuitVoltage(double soc) {
    constexpr std::array<std::pair<double, double>, 4> curve{{{0.0, 3.20}, {0.1, 3.60}, {0.9, 4.10}, {1.0, 4.35}}};
    soc = std::clamp(soc, 0.0, 1.0);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        if (soc <= curve[i].first) {
            const auto [s0, v0] = curve[i - 1];
            const auto [s1, v1] = curve[i];
            return v0 + (v1 - v0) * (soc - s0) / (s1 - s0);
        }
    }
    return curve.back().second;
}

// The pack as the charger sees it: open-circuit voltage behind the cells' resistance. Power
// goes in and out at the terminal voltage, so the charger's and the battery's figures balance.
struct Pack {
    double openCircuit_V;
    double resistance_ohm;

    double terminalVoltage(double current_A) const { return openCircuit_V + current_A * resistance_ohm; }
    double powerAt(double current_A) const { return terminalVoltage(current_A) * current_A; }

    // The current that moves `power_W` through the terminals (negative: out of the battery);
    // beyond what the pack can deliver at all, the current of its largest output.
    double currentFor(double power_W) const {
        const double discriminant = openCircuit_V * openCircuit_V + 4 * resistance_ohm * power_W;
        if (discriminant <= 0) return -openCircuit_V / (2 * resistance_ohm);
        return 2 * power_W / (openCircuit_V + std::sqrt(discriminant));
    }
};

double stateOfCharge(const SimulatedMachine& m) {
    return std::clamp(m.battery.charge_mAh / m.fullCharge_mAh(), 0.0, 1.0);
}

// Charge current limit in A: constant up to 80 %, then falling towards a floor.
double chargeCurrentLimit_A(const SimulatedMachine& m, double soc) {
    const double full_A = SimulatedBatteryModel::maxChargeRatePerHour * m.fullCharge_mAh() / 1000;
    if (soc < SimulatedBatteryModel::taperFromSoc) return full_A;
    const double taper = (1 - soc) / (1 - SimulatedBatteryModel::taperFromSoc);
    return full_A * std::max(taper, taperFloor);
}

double adapterVoltage_mV(const SimulatedAdapter& adapter) {
    return static_cast<double>(adapter.profiles().back().voltage_mV);
}

// The charger holds while an inhibit key is engaged or once the charge has reached a native
// limit below 100 %.
bool heldAtLimit(const SimulatedChargeControl& control, double percent) {
    if (control.chargingInhibited) return true;
    return control.chargeLimitPercent < 100 && percent >= static_cast<double>(control.chargeLimitPercent);
}

void fillAdapterSide(SimulatedBatteryReading& r, const SimulatedMachine& m, double fromAdapter_W) {
    r.systemPowerIn_W = fromAdapter_W;
    r.wallPower_W = fromAdapter_W / SimulatedBatteryModel::adapterEfficiency;
    r.systemVoltageIn_mV = adapterVoltage_mV(m.adapter);
}

void fillEstimates(SimulatedBatteryReading& r, const SimulatedMachine& m) {
    if (r.current_mA > 0) r.minutesToFull = (m.fullCharge_mAh() - m.battery.charge_mAh) / r.current_mA * 60;
    if (r.current_mA < 0) r.minutesToEmpty = m.battery.charge_mAh / -r.current_mA * 60;
}

double approach(double value, double target, double dt_s) {
    return target + (value - target) * std::exp(-dt_s / thermalTimeConstant_s);
}

// Discharge counts towards the next cycle; every full design capacity drained is one cycle.
void countCycles(SimulatedBatteryState& b, double drained_mAh) {
    const auto design = static_cast<double>(std::max<std::int64_t>(b.designCapacity_mAh, 1));
    const double progress = b.cycleProgress_mAh + std::max(drained_mAh, 0.0);
    const double cycles = std::floor(progress / design);
    b.cycleProgress_mAh = std::fmod(progress, design);
    b.cycleCount = clampedRoundedInteger<std::int64_t>(static_cast<double>(b.cycleCount) + cycles);
}

void step(SimulatedMachine& m, const SimulatedChargeControl& control, double dt_s) {
    auto& b = m.battery;
    const auto r = SimulatedBatteryModel::reading(m, control);
    const double delta_mAh = r.current_mA * dt_s / 3600;
    b.charge_mAh = std::clamp(b.charge_mAh + delta_mAh, 0.0, m.fullCharge_mAh());
    countCycles(b, -delta_mAh);
    const double target = ambient_C + heatPerLoadWatt_C * m.loadWatts + heatPerBatteryWatt_C * std::abs(r.batteryPower_W());
    b.temperature_C = approach(b.temperature_C, target, dt_s);
    b.operatingHours += dt_s / 3600;
    m.updatedAt += std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(dt_s));

    b.lifetime.minTemperature_C = std::min(b.lifetime.minTemperature_C, b.temperature_C);
    b.lifetime.maxTemperature_C = std::max(b.lifetime.maxTemperature_C, b.temperature_C);
    const auto voltage = clampedRoundedInteger<std::int64_t>(r.voltage_mV);
    b.lifetime.minPackVoltage_mV = std::min(b.lifetime.minPackVoltage_mV, voltage);
    b.lifetime.maxPackVoltage_mV = std::max(b.lifetime.maxPackVoltage_mV, voltage);
    const auto percent = clampedRoundedInteger<std::int64_t>(stateOfCharge(m) * 100);
    const auto day = utcDay(m.updatedAt);
    if (day != b.socDay) {
        b.socDay = day;
        b.dailyMinSoc = b.dailyMaxSoc = percent;
    } else {
        b.dailyMinSoc = std::min(b.dailyMinSoc, percent);
        b.dailyMaxSoc = std::max(b.dailyMaxSoc, percent);
    }
}

}  // namespace

SimulatedBatteryReading SimulatedBatteryModel::reading(const SimulatedMachine& m,
                                                       const SimulatedChargeControl& control) {
    SimulatedBatteryReading r;
    r.externalConnected = m.adapter.connected;
    r.systemLoad_W = m.loadWatts;
    const double available_W = m.adapter.connected ? static_cast<double>(m.adapter.watts) * adapterEfficiency : 0;
    if (!m.battery.installed) {
        if (r.externalConnected) fillAdapterSide(r, m, std::min(m.loadWatts, available_W));
        return r;
    }
    const double soc = stateOfCharge(m);
    const Pack pack{static_cast<double>(m.battery.cellCount) * cellOpenCircuitVoltage(soc),
                    static_cast<double>(m.battery.cellCount) * cellResistance_ohm};
    const bool hasCharge = m.battery.charge_mAh > 0;
    r.percent = soc * 100;
    r.fullyCharged = r.externalConnected && m.battery.charge_mAh >= m.fullCharge_mAh();

    double fromAdapter_W = 0;
    double current_A = 0;
    if (!r.externalConnected || control.forceDischarge) {
        // An empty battery has shut the Mac down; nothing flows.
        if (hasCharge) current_A = pack.currentFor(-m.loadWatts);
    } else if (const bool held = heldAtLimit(control, r.percent); held || r.fullyCharged) {
        r.notChargingReason = held ? 1 : 0;
        fromAdapter_W = std::min(m.loadWatts, available_W);
        // An adapter too weak for the load still draws on the battery.
        if (available_W < m.loadWatts && hasCharge) current_A = pack.currentFor(available_W - m.loadWatts);
    } else {
        r.isCharging = true;
        current_A = std::min(pack.currentFor(available_W - m.loadWatts), chargeCurrentLimit_A(m, soc));
        if (current_A < 0 && !hasCharge) current_A = 0;
        fromAdapter_W = std::min(available_W, m.loadWatts + std::max(pack.powerAt(current_A), 0.0));
    }
    if (r.externalConnected) fillAdapterSide(r, m, fromAdapter_W);
    r.current_mA = current_A * 1000;
    r.voltage_mV = pack.terminalVoltage(current_A) * 1000;
    fillEstimates(r, m);
    return r;
}

std::optional<double> SimulatedBatteryModel::secondsUntilVisibleChange(const SimulatedMachine& m,
                                                                      const SimulatedChargeControl& control) {
    const auto r = reading(m, control);
    if (!m.battery.installed || r.current_mA == 0) return std::nullopt;
    // An adapter too weak for the load drains a full battery: it is no longer full at once.
    if (r.fullyCharged) return 0.0;
    const double percentPerSecond = r.current_mA / m.fullCharge_mAh() * 100 / 3600;
    const double whole = std::round(r.percent);
    const auto limit = static_cast<double>(control.chargeLimitPercent);
    const bool limited = control.chargeLimitPercent < 100;
    double target = 0;
    if (percentPerSecond > 0) {
        target = std::min(whole + 0.5, 100.0);
        if (limited && r.percent < limit) target = std::min(target, limit);
    } else {
        target = std::max(whole - 0.5, 0.0);
        // Held at the limit on such an adapter, charging starts again once below it.
        if (limited && r.externalConnected && !control.forceDischarge && r.percent >= limit) {
            target = std::max(target, limit);
        }
    }
    return std::max((target - r.percent) / percentPerSecond, 0.0);
}

void SimulatedBatteryModel::advance(SimulatedMachine& m, const SimulatedChargeControl& control, WallTime to) {
    double remaining_s = std::chrono::duration<double>(to - m.updatedAt).count();
    if (!(remaining_s > 0)) {
        m.updatedAt = std::min(m.updatedAt, to);
        return;
    }
    // A machine file left for months settles long before; don't spend time replaying it.
    remaining_s = std::min(remaining_s, maxAdvance_s);
    const double stepSize_s = std::max(minStep_s, remaining_s / maxSteps);
    while (remaining_s > 0) {
        const double dt_s = std::min(stepSize_s, remaining_s);
        step(m, control, dt_s);
        remaining_s -= dt_s;
    }
    m.updatedAt = to;
}

}  // namespace pelmox
