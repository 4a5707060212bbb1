#include "GalleryFixtures.h"

#include <cmath>
#include <string>

#include "Platform/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox::gallery {
namespace {

DisplayState reading(std::string wattageText, Color wattageColor, PowerPhase phase,
                     std::string phaseLabel, double watts, double percent) {
    DisplayState state = DisplayState::loading();
    state.wattageText = std::move(wattageText);
    state.wattageColor = std::move(wattageColor);
    state.phase = phase;
    state.phaseLabel = std::move(phaseLabel);
    state.smoothedWattage = watts;
    state.healthPercent = "96%";
    state.cycleCountText = "212 cycles";
    state.temperatureText = "31°C";
    return withBatteryPercent(std::move(state), percent);
}

}  // namespace

DisplayState chargingState() {
    DisplayState state = reading("+13W", ThemeNSColors::blue(), PowerPhase::charging, "Charging",
                                 12.6, 64);
    state.calculatedTimeRemaining = "~1h 5m until full";
    state.adapterInfo = "96W USB-C Power Adapter";
    return withPowerIn(std::move(state), 31);
}

DisplayState drainingState() {
    DisplayState state = reading("-8W", ThemeNSColors::orange(), PowerPhase::draining,
                                 "On Battery", -8.4, 80);
    state.calculatedTimeRemaining = "~6h 20m until empty";
    return state;
}

DisplayState fullState() {
    DisplayState state =
        reading("0W", ThemeNSColors::green(), PowerPhase::full, "Fully Charged", 0, 100);
    state.adapterInfo = "96W USB-C Power Adapter";
    return withPowerIn(std::move(state), 9);
}

DisplayState chargeLimitHoldState() {
    DisplayState state = reading("0W", ThemeNSColors::beige(), PowerPhase::chargeLimitHold,
                                 "Charge Limit", 0, 80);
    state.adapterInfo = "96W USB-C Power Adapter";
    return withPowerIn(std::move(state), 12);
}

DisplayState noBatteryState() {
    DisplayState state = reading("--", SystemColors::secondaryLabel(), PowerPhase::noBattery,
                                 "No Battery", 0, 0);
    state.batteryPercent = "--%";
    return state;
}

namespace {

PowerState battery(double watts, double percent, PowerPhase phase) {
    PowerState state;
    state.smoothedWattage = watts;
    state.batteryPercentage = percent;
    state.phase = phase;
    state.batteryInstalled = true;
    state.batteryHealth = 96;
    state.cycleCount = 212;
    state.temperature_C = 31;
    state.voltage_mV = 12674;
    state.instantAmperage_mA = clampedRoundedInteger<std::int64_t>(watts / 12.674 * 1000);
    state.currentCapacity_mAh = clampedRoundedInteger<std::int64_t>(4382 * percent / 100);
    state.maxCapacity_mAh = 4382;
    state.designCapacity_mAh = 4563;
    return state;
}

PowerState onCharger(PowerState state, double powerIn) {
    state.externalConnected = true;
    state.isCharging = state.phase == PowerPhase::charging;
    state.adapterWatts = 96;
    state.systemPowerIn_W = powerIn;
    state.systemVoltageIn_mV = 20000;
    state.systemCurrentIn_mA = clampedRoundedInteger<std::int64_t>(powerIn / 20 * 1000);
    state.connectionType = ConnectionType::usbCPD;
    return state;
}

}  // namespace

PowerState chargingReading() { return onCharger(battery(12.6, 64, PowerPhase::charging), 31); }

PowerState drainingReading() { return battery(-8.4, 80, PowerPhase::draining); }

PowerState chargeLimitHoldReading() {
    return onCharger(battery(0, 80, PowerPhase::chargeLimitHold), 12);
}

DisplayState withBatteryPercent(DisplayState state, double percent) {
    state.batteryPercentageRaw = percent;
    state.batteryFraction = percent / 100;
    const auto shown = clampedRoundedInteger<std::int64_t>(percent);
    state.currentDisplayPercent = shown;
    state.batteryPercent = std::to_string(shown) + "%";
    return state;
}

DisplayState withPowerIn(DisplayState state, double watts) {
    state.systemPowerInData = DisplaySeries{watts * 0.8, watts * 0.9, watts};
    return state;
}

DisplayState withAdapterFacts(DisplayState state) {
    state.connectionType = ConnectionType::usbCPD;
    BatteryDiagnostics diagnostics = state.diagnostics.value_or(BatteryDiagnostics{});
    AdapterInfo info;
    info.pdSpecRevision = "PD 3.0";
    info.isAppleSource = true;
    info.chargingPort = 2;
    info.cableType = CableType::active;
    info.dataSpeed = "USB 3.2 (10 Gb/s)";
    diagnostics.adapterInfo = info;
    diagnostics.usbPDProfiles = std::vector<USBPDProfile>{
        {1, 5000, 3000, false}, {2, 9000, 3000, true}, {3, 20000, 5000, false}};
    state.diagnostics = diagnostics;
    state.wallPowerText = "34.2 W";
    state.adapterEfficiencyText = "92%";
    return state;
}

DisplayState withLongTermFacts(DisplayState state) {
    state.habitScore = "B";
    state.habitScoreColor = ThemeColors::yellow();
    state.habitScoreFactors = {{"Charge Depth", "Good"},
                               {"Temperature", "Excellent"},
                               {"High SoC Exposure", "34% of time"},
                               {"Cycle Pattern", "Steady"},
                               {"Data Confidence", "Medium"}};
    BatteryDiagnostics diagnostics = state.diagnostics.value_or(BatteryDiagnostics{});
    LifetimeStats stats;
    stats.totalOperatingHours = 12480;
    stats.avgTemperature = 29.96;
    stats.minTemperature = 8;
    stats.maxTemperature = 46;
    stats.timeAtHighSocHours = 3100;
    stats.minPackVoltage = 11.4;
    stats.maxPackVoltage = 13.05;
    diagnostics.lifetimeStats = stats;
    state.diagnostics = diagnostics;
    return state;
}

}  // namespace pelmox::gallery
