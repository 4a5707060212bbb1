/*
 * Computes a full power reading from the sandbox settings. snapshot() derives capacity, current
 * and time from health, percentage and wattage, then adds charger figures when plugged in and
 * fixed battery figures in any case; rails() gives the matching power rails. Both are functions of
 * their arguments alone, while the member functions supply the current settings and clock. Each of
 * those calls reads the settings anew, so a snapshot and the rails fetched after it can differ if
 * the panel was edited in between.
 */
#include "Power/SandboxPowerProvider.h"

#include <algorithm>
#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

using Source = SandboxPowerSource;

// Minutes to empty or to full; none while held or supplementing.
std::optional<std::int64_t> timeFigure(Source source, std::int64_t maxCap, std::int64_t curCap,
                                       std::int64_t amps) {
    // The sign is dropped because discharge may come as a negative current, and the floor of 1 mA
    // prevents a division by zero at no load. On battery, 4000 mAh at 1000 mA gives 240 minutes;
    // charging from 6000 to 8000 mAh at 2000 mA gives 60.
    const double current = std::max(std::fabs(static_cast<double>(amps)), 1.0);
    switch (source) {
        case Source::acFull:
            return 0;
        case Source::acCharging:
            return clampedTruncatedInteger<std::int64_t>(
                (static_cast<double>(maxCap) - static_cast<double>(curCap)) / current * 60);
        case Source::battery:
            return clampedTruncatedInteger<std::int64_t>(static_cast<double>(curCap) / current *
                                                         60);
        case Source::acOnHold:
        case Source::acSupplementing:
            return std::nullopt;
    }
    return std::nullopt;
}

// The USB-PD offers of the charger, in the keys the battery entry uses; the last one, at 20 V
// with the charger's full current, is the active one.
std::vector<PDProfileMap> pdProfiles(std::int64_t topCurrent_mA) {
    // The active index set in fillCharger() points at the last of these offers, so the two must
    // change together.
    const std::array<std::pair<std::int64_t, std::int64_t>, 4> offers{
        {{5000, 3000}, {9000, 3000}, {15000, 3000}, {20000, topCurrent_mA}}};
    std::vector<PDProfileMap> profiles;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        profiles.push_back({{"Index", static_cast<std::int64_t>(i)},
                            {"MaxVoltage", offers[i].first},
                            {"MaxCurrent", offers[i].second}});
    }
    return profiles;
}

void fillCharger(PowerSnapshot& s, const SandboxConfig::Values& v) {
    const double watts = static_cast<double>(v.adapterWatts);
    // Watts at 20 V to milliamperes: 96 W gives 4800 mA. The 20 has to agree with
    // chargerVoltage_mV.
    const std::int64_t current_mA = clampedTruncatedInteger<std::int64_t>(watts * 1000 / 20);
    s.adapterWatts = v.adapterWatts;
    s.adapterCurrent_mA = current_mA;
    s.adapterVoltage_mV = SandboxPowerProvider::chargerVoltage_mV;
    s.systemPowerIn_mW = clampedTruncatedInteger<std::int64_t>(watts * 1000);
    s.adapterDescription = std::to_string(v.adapterWatts) + "W USB-C Power Adapter";
    s.connectionType = v.connectionType;
    // The wall figure is the charger's output plus a 12 percent loss, and the loss is reported on
    // its own below: 100 W becomes about 112 W at the wall with 12 W lost. Changing one factor
    // means changing the other.
    s.wallPowerEstimate_mW = clampedTruncatedInteger<std::int64_t>(watts * 1000 * 1.12);
    s.adapterEfficiencyLoss_mW = clampedTruncatedInteger<std::int64_t>(watts * 1000 * 0.12);
    s.systemCurrentIn_mA = current_mA;
    s.systemVoltageIn_mV = SandboxPowerProvider::chargerVoltage_mV;
    s.usbPDProfiles = pdProfiles(current_mA);
    s.activePDProfileIndex = 3;
    s.pdSpecRevision = 2;
    s.chargerVendorID = 0x05AC;
    s.chargingPortIndex = 1;
    s.portMaxPower_mW = clampedTruncatedInteger<std::int64_t>(watts * 1000);
    s.cableType = CableType::active;
}

void fillBatteryFigures(PowerSnapshot& s, const SandboxConfig::Values& v, std::int64_t maxCap) {
    const double percent = std::trunc(v.batteryPercentage);
    // The three cells add up to 14799 mV, one short of packVoltage_mV, so that cell and pack
    // figures agree.
    s.cellVoltages = std::vector<std::int64_t>{4933, 4933, 4933};
    s.cellResistances = std::vector<std::int64_t>{45, 47, 44};
    s.cellQmax = std::vector<std::int64_t>(3, maxCap / 3);
    // The day's range runs from 15 points below the charge to 5 above it, held within 0 to 100: a
    // charge of 98.6 gives 83 and 100, a charge of 8 gives 0 and 13.
    s.dailyMinSoc = clampedTruncatedInteger<std::int64_t>(std::max(percent - 15, 0.0));
    s.dailyMaxSoc = clampedTruncatedInteger<std::int64_t>(std::min(percent + 5, 100.0));
    s.designCycleCount = 1000;
    s.totalOperatingTime = 1200;
    s.averageTemperature = 330;
    s.minTemperature = 18;
    s.maxTemperature = 42;
    s.timeAtHighSoc = 200;
    s.minPackVoltage = 10500;
    s.maxPackVoltage = 15200;
}

}  // namespace

SandboxPowerProvider::SandboxPowerProvider(std::shared_ptr<SandboxConfig> config,
                                           bool hostHasBattery, std::shared_ptr<Clock> clock)
    : config_(std::move(config)), hostHasBattery_(hostHasBattery), clock_(std::move(clock)) {}

std::optional<PowerSnapshot> SandboxPowerProvider::fetchSnapshot() {
    return snapshot(config_->values(), hostHasBattery_, clock_->now());
}

std::optional<ComponentPower> SandboxPowerProvider::simulatedComponentPower() {
    return componentPower(config_->values().systemLoad);
}

std::optional<ThermalState> SandboxPowerProvider::simulatedThermalState() {
    return processInfoState(config_->values().thermalState);
}

std::optional<SystemPowerRails> SandboxPowerProvider::simulatedSystemPowerRails() {
    return rails(config_->values());
}

PowerSnapshot SandboxPowerProvider::snapshot(const SandboxConfig::Values& v, bool hostHasBattery,
                                             WallTime now) {
    const double wattage = v.effectiveWattage();
    const bool plugged = isPluggedIn(v.powerSource);
    // The percentage applies to the worn capacity, not to the design capacity, so maxCap has to
    // come first. Health 90 at 50 percent charge gives about 7823 and 3911 mAh.
    const std::int64_t maxCap = clampedTruncatedInteger<std::int64_t>(
        v.batteryHealth * static_cast<double>(designCapacity_mAh) / 100);
    const std::int64_t curCap = clampedTruncatedInteger<std::int64_t>(
        v.batteryPercentage * static_cast<double>(maxCap) / 100);
    // 14.8 is packVoltage_mV in volts; the current keeps the sign of the wattage.
    const std::int64_t amps = clampedTruncatedInteger<std::int64_t>(wattage / 14.8 * 1000);

    PowerSnapshot s;
    s.voltage_mV = packVoltage_mV;
    s.instantAmperage_mA = amps;
    s.amperage_mA = amps;
    s.currentCapacity_mAh = curCap;
    s.maxCapacity_mAh = maxCap;
    s.nominalCapacity_mAh = maxCap;
    s.designCapacity_mAh = designCapacity_mAh;
    s.cycleCount = v.cycleCount;
    s.temperature_cC = clampedTruncatedInteger<std::int64_t>(v.temperature * 100);
    // Supplementing counts as charging so that the phase reads as the battery helping a
    // connected charger rather than as a hold.
    s.isCharging = v.powerSource == Source::acCharging || v.powerSource == Source::acSupplementing;
    s.externalConnected = plugged;
    s.fullyCharged = v.powerSource == Source::acFull;
    // On a host without a battery the snapshot still carries all the battery figures, but says
    // that none is installed.
    s.batteryInstalled = hostHasBattery;
    s.timeRemaining_min = timeFigure(v.powerSource, maxCap, curCap, amps);
    s.avgTimeToEmpty_min = s.timeRemaining_min;
    s.systemLoad_mW = clampedTruncatedInteger<std::int64_t>(baseWattage(v.systemLoad) * 1000);
    s.timestamp = now;
    if (v.powerSource == Source::acOnHold) s.notChargingReason = 8;
    // On battery power the charger fields keep their defaults.
    if (plugged) fillCharger(s, v);
    fillBatteryFigures(s, v, maxCap);
    return s;
}

SystemPowerRails SandboxPowerProvider::rails(const SandboxConfig::Values& v) {
    const bool plugged = isPluggedIn(v.powerSource);
    SystemPowerRails rails;
    rails.systemTotalWatts = baseWattage(v.systemLoad);
    // A magnitude without direction, unlike the snapshot's signed amperage.
    rails.batteryWatts = std::fabs(v.effectiveWattage());
    // Unplugged, this rail stays absent, while the left Thunderbolt rail reads 0.
    if (plugged) rails.dcInWatts = static_cast<double>(v.adapterWatts);
    rails.thunderboltLeftWatts = plugged ? 2.4 : 0.0;
    rails.thunderboltRightWatts = 0.0;
    rails.pdBrightnessWatts = 0.4;
    return rails;
}

}  // namespace pelmox
