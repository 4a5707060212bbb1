/*
 * Makes the sample data that gallery views are filled with: display states, raw power readings and
 * past sessions. A display state starts from the loading state and gets its figures in `reading`;
 * the `with...` functions take a state by value and return it changed, so they can be chained. Raw
 * readings are assembled separately and repeat the same figures by hand, so an edit to one side
 * needs the same edit on the other. Session ids are random, so two calls never give records that
 * match in every field.
 */
#include "GalleryFixtures.h"

#include <cmath>
#include <string>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox::gallery {
namespace {

// Fields not set here keep what DisplayState::loading() gives them. The wattage text is passed in
// and not derived from `watts`: the charging state shows "+13W" for 12.6. The percentage goes
// through withBatteryPercent so that its number, fraction and text agree.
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

// Sets no adapter text and no power-in series, so both stay as the loading state has them.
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
    // Has to follow `reading`, which has already written "0%" for the percentage of 0 passed to
    // it. The raw percentage and the fraction stay 0.
    state.batteryPercent = "--%";
    return state;
}

namespace {

// The part of a reading that is the same on and off the charger. The health of 96 agrees with the
// capacities: 4382 / 4563 is about 96 %.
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
    // Current in mA from watts over the pack voltage; 12.674 is the 12674 mV above and must change
    // with it. 12.6 W gives 994 mA, and -8.4 W gives -663 mA, the sign showing discharge.
    state.instantAmperage_mA = clampedRoundedInteger<std::int64_t>(watts / 12.674 * 1000);
    // The share of the full capacity that is left: 64 % of 4382 is 2804.48, stored as 2804.
    state.currentCapacity_mAh = clampedRoundedInteger<std::int64_t>(4382 * percent / 100);
    state.maxCapacity_mAh = 4382;
    state.designCapacity_mAh = 4563;
    return state;
}

// Adds the charger to a battery reading. Being connected does not imply charging: that flag
// follows the phase, so a battery held at its limit is connected with isCharging false.
PowerState onCharger(PowerState state, double powerIn) {
    state.externalConnected = true;
    state.isCharging = state.phase == PowerPhase::charging;
    state.adapterWatts = 96;
    state.systemPowerIn_W = powerIn;
    state.systemVoltageIn_mV = 20000;
    // The divisor 20 is the 20000 mV above in volts, so the two must change together: 31 W gives
    // 1550 mA and 12 W gives 600 mA.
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

// Sets every form of the percentage at once, so callers should not write them one by one. The raw
// value and the fraction keep their decimals, while the shown number and text are rounded: 15
// gives 0.15, 15 and "15%".
DisplayState withBatteryPercent(DisplayState state, double percent) {
    state.batteryPercentageRaw = percent;
    state.batteryFraction = percent / 100;
    const auto shown = clampedRoundedInteger<std::int64_t>(percent);
    state.currentDisplayPercent = shown;
    state.batteryPercent = std::to_string(shown) + "%";
    return state;
}

DisplayState withPowerIn(DisplayState state, double watts) {
    // A short rising series with the newest value last: 31 W gives 24.8, 27.9 and 31.
    state.systemPowerInData = DisplaySeries{watts * 0.8, watts * 0.9, watts};
    return state;
}

DisplayState withAdapterFacts(DisplayState state) {
    state.connectionType = ConnectionType::usbCPD;
    // Starts from the diagnostics already present, so facts added by another `with...` function
    // survive and the functions can be chained in either order.
    BatteryDiagnostics diagnostics = state.diagnostics.value_or(BatteryDiagnostics{});
    AdapterInfo info;
    info.pdSpecRevision = "PD 3.0";
    info.isAppleSource = true;
    info.chargingPort = 2;
    info.cableType = CableType::active;
    info.dataSpeed = "USB 3.2 (10 Gb/s)";
    diagnostics.adapterInfo = info;
    // Only one profile carries true, the 9 V one, which marks it as the chosen profile.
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

// An hour of 2026-01-01.
WallTime galleryDay(int hour) { return VirtualClock::defaultWallStart() + std::chrono::hours(hour); }

namespace {

// Builds one record from a start hour and a length in minutes. The charging flag follows the mode,
// so holding and legacy sessions have it false. `collected` and `missing` are seconds; in the
// first session 3600 + 300 is exactly its 65 minutes.
SessionRecord session(PowerSessionMode mode, int startHour, int minutes, double from, double to,
                      double averageW, double energyWh, HistoricalValueQuality quality,
                      double collected, double missing) {
    SessionRecord record;
    record.id = UUID::random();
    record.startTime = galleryDay(startHour);
    record.endTime = record.startTime + std::chrono::minutes(minutes);
    record.startPct = from;
    record.endPct = to;
    record.isCharging = mode == PowerSessionMode::charging;
    record.avgWattage = averageW;
    record.totalWh = energyWh;
    record.mode = mode;
    record.quality = quality;
    record.collectedDuration = collected;
    record.missingDuration = missing;
    // The collected share of the whole time: 3600 of 3900 gives about 0.92. Sessions with neither
    // figure get 0 instead of a division by zero.
    record.confidence = collected + missing > 0 ? collected / (collected + missing) : 0;
    return record;
}

}  // namespace

std::vector<SessionRecord> recentSessions() {
    using Mode = PowerSessionMode;
    using Quality = HistoricalValueQuality;
    // The newest-first order is written by hand, as nothing sorts the list. The sessions do not
    // overlap: the one starting at hour 10 lasts 190 minutes and ends at 13:10, before the next
    // begins at 14.
    return {session(Mode::charging, 14, 65, 20, 80, 31.4, 42.6, Quality::measured, 3600, 300),
            session(Mode::battery, 10, 190, 96, 41, -7.26, -38.95, Quality::estimated, 11000, 400),
            session(Mode::holding, 8, 45, 80, 80, 0.2, 0.15, Quality::unavailable, 0, 0),
            session(Mode::legacy, 6, 30, 60, 70, 12, 5, Quality::legacy, 0, 0)};
}

DisplayState withHistoryFacts(DisplayState state) {
    state.sessions = recentSessions();
    state.carbonFootprintText = "≈ 14 g CO₂ today";
    // Created only when absent, which keeps earlier facts and makes the access on the next line
    // valid.
    if (!state.diagnostics) state.diagnostics = BatteryDiagnostics{};
    // The three lists run in parallel, one position per cell. The third cell stands out with 31 in
    // the second list against 22 and 23.
    state.diagnostics->cellHealth = CellHealth{{4.12, 4.11, 4.13}, {22, 23, 31}, {5102, 5080, 4975}};
    return state;
}

}  // namespace pelmox::gallery
