/*
 * Turns the Mac's current reading into the list of power source descriptions and keeps the last
 * list for reuse. A reading is first reduced to a Figures value; when that equals the one the kept
 * list was built from, the same list goes out again. The list and its figures are replaced
 * together under one mutex.
 */
#include "Platform/Simulated/SimulatedPowerSources.h"

#include <algorithm>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

// No estimate gives 0, and a figure outside the range ends at the nearer bound: -5 becomes 0 and
// 70000 becomes 65535.
std::int64_t minutesOrZero(const std::optional<double>& minutes) {
    if (!minutes) return 0;
    return std::clamp<std::int64_t>(clampedRoundedInteger<std::int64_t>(*minutes), 0, 65535);
}

}  // namespace

SimulatedPowerSources::SimulatedPowerSources(std::shared_ptr<SimulatedMac> mac) : mac_(std::move(mac)) {}

std::shared_ptr<const PowerSources::Descriptions> SimulatedPowerSources::sourceDescriptions() const {
    // Taken before the lock, so that asking the Mac for a reading does not hold up other callers
    // at mutex_.
    auto figures = Figures::of(*mac_->current());
    std::lock_guard lock(mutex_);
    if (built_ && builtFrom_ == figures) return built_;
    Descriptions sources;
    if (figures.installed) sources.emplace_back(PropertyValue(internalBatteryDescription(figures)));
    // A new object, since callers may still hold the earlier list. The figures move last because
    // the description is built from them.
    built_ = std::make_shared<const Descriptions>(std::move(sources));
    builtFrom_ = std::move(figures);
    return built_;
}

Subscription SimulatedPowerSources::observeChanges(std::function<void()> onChange) {
    return mac_->observePowerSourceChanges(std::move(onChange));
}

SimulatedPowerSources::Figures SimulatedPowerSources::Figures::of(const SimulatedMac::Now& now) {
    const auto& r = now.battery;
    return {.installed = now.machine.battery.installed,
            .externalConnected = r.externalConnected,
            .isCharging = r.isCharging,
            .fullyCharged = r.fullyCharged,
            .percent = clampedRoundedInteger<std::int64_t>(r.percent),
            .minutesToEmpty = minutesOrZero(r.minutesToEmpty),
            .minutesToFull = minutesOrZero(r.minutesToFull),
            .serial = now.machine.battery.serial};
}

PropertyDictionary SimulatedPowerSources::internalBatteryDescription(const Figures& figures) {
    PropertyDictionary description{
        {"Type", "InternalBattery"},
        {"Name", "InternalBattery-0"},
        {"Transport Type", "Internal"},
        {"Is Present", true},
        {"Power Source State", figures.externalConnected ? "AC Power" : "Battery Power"},
        {"Is Charging", figures.isCharging},
        {"Current Capacity", figures.percent},
        {"Max Capacity", 100},
        {"Time to Empty", figures.minutesToEmpty},
        {"Time to Full Charge", figures.minutesToFull},
        {"Hardware Serial Number", figures.serial},
    };
    if (figures.fullyCharged) description["Is Charged"] = true;
    return description;
}

}  // namespace pelmox
