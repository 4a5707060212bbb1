#include "Platform/Simulated/SimulatedPowerSources.h"

#include <algorithm>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

std::int64_t minutesOrZero(const std::optional<double>& minutes) {
    if (!minutes) return 0;
    return std::clamp<std::int64_t>(clampedRoundedInteger<std::int64_t>(*minutes), 0, 65535);
}

}  // namespace

SimulatedPowerSources::SimulatedPowerSources(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

std::optional<std::vector<PowerSources::Description>> SimulatedPowerSources::sourceDescriptions() const {
    const auto now = mac_->current();
    std::vector<Description> sources;
    if (now->machine.battery.installed) sources.emplace_back(PropertyValue(internalBatteryDescription(*now)));
    return sources;
}

Subscription SimulatedPowerSources::observeChanges(std::function<void()> onChange) {
    return mac_->observePowerSourceChanges(std::move(onChange));
}

PropertyDictionary SimulatedPowerSources::internalBatteryDescription(const SimulatedMac::Now& now) {
    const auto& r = now.battery;
    PropertyDictionary description{
        {"Type", "InternalBattery"},
        {"Name", "InternalBattery-0"},
        {"Transport Type", "Internal"},
        {"Is Present", true},
        {"Power Source State", r.externalConnected ? "AC Power" : "Battery Power"},
        {"Is Charging", r.isCharging},
        {"Current Capacity", clampedRoundedInteger<std::int64_t>(r.percent)},
        {"Max Capacity", 100},
        {"Time to Empty", minutesOrZero(r.minutesToEmpty)},
        {"Time to Full Charge", minutesOrZero(r.minutesToFull)},
        {"Hardware Serial Number", now.machine.battery.serial},
    };
    if (r.fullyCharged) description["Is Charged"] = true;
    return description;
}

}  // namespace pelmox
