/*
 * Builds a reduced snapshot from the power-sources list alone. fetchSnapshot() picks the first
 * non-empty internal battery description, reads its flags and times, and derives the percentage
 * from current and maximum capacity. Time estimates pass through the same range check as the
 * registry provider's, so both report unknown times as absent.
 */
#include "Power/IOPSFallbackProvider.h"

#include "Platform/Values/NumericConversion.h"
#include "Power/IOKitPowerProvider.h"

namespace pelmox {
namespace {

// The result points into `sources`, so the list must outlive it.
const PropertyDictionary* firstInternalBattery(const PowerSources::Descriptions& sources) {
    for (const auto& description : sources) {
        const PropertyDictionary* dict = description ? description->dictionary() : nullptr;
        if (dict == nullptr || dict->empty()) continue;
        if (stringProperty(*dict, "Type") == "InternalBattery") return dict;
    }
    return nullptr;
}

// current ÷ maximum × 100, rounded half away from zero; absent when it does not fit.
std::optional<std::int64_t> percentage(std::optional<std::int64_t> current, std::int64_t maximum) {
    // Refusing a maximum below 1 also rules out division by zero. For 4,321 of 5,000 the quotient
    // is 86.42, giving 86.
    if (!current || maximum < 1) return std::nullopt;
    return roundedInteger<std::int64_t>(static_cast<double>(*current) / static_cast<double>(maximum) * 100);
}

}  // namespace

IOPSFallbackProvider::IOPSFallbackProvider(std::shared_ptr<const PowerSources> powerSources,
                                           std::shared_ptr<Clock> clock)
    : powerSources_(std::move(powerSources)), clock_(std::move(clock)) {}

std::optional<PowerSnapshot> IOPSFallbackProvider::fetchSnapshot() {
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return std::nullopt;
    const PropertyDictionary* battery = firstInternalBattery(*sources);
    if (battery == nullptr) return std::nullopt;
    const auto& d = *battery;

    PowerSnapshot s;
    s.isCharging = boolProperty(d, "Is Charging").value_or(false);
    s.externalConnected = stringProperty(d, "Power Source State") == "AC Power";
    const auto current = integerProperty(d, "Current Capacity");
    // A missing maximum is taken as 100, which makes the current capacity itself the percentage.
    const auto maximum = integerProperty(d, "Max Capacity").value_or(100);
    const auto toEmpty = IOKitPowerProvider::validTime(integerProperty(d, "Time to Empty"));
    const auto toFull = IOKitPowerProvider::validTime(integerProperty(d, "Time to Full Charge"));
    // Presence of the keys, whatever their values.
    s.batteryInstalled = findProperty(d, "Current Capacity") && findProperty(d, "Max Capacity");
    const bool isCharged = boolProperty(d, "Is Charged").value_or(false);
    // Without the battery's own flag, full means plugged in, not charging and at the maximum, such
    // as 100 of 100. A missing current counts as 0 and so cannot reach a maximum of 1 or more.
    s.fullyCharged = isCharged ||
                     (s.externalConnected && !s.isCharging && current.value_or(0) >= maximum);
    s.timeRemaining_min = s.isCharging ? toFull : toEmpty;
    s.avgTimeToEmpty_min = toEmpty;
    s.timestamp = clock_->now();
    s.iopsPercent = percentage(current, maximum);
    return s;
}

}  // namespace pelmox
