/*
 * Answers each question by a fresh look at the system: charge from the power sources, adapter and
 * temperature from the battery's registry entry, lid from its own source. Except for the lid, a
 * failed step gives nullopt, so callers can tell an unknown value from a real zero or false.
 */
#include "PelmoxHelper/HelperSensors.h"

#include "Helper/BatteryRegistryReader.h"

namespace pelmox {

HelperSensors::HelperSensors(std::shared_ptr<Registry> registry, std::shared_ptr<PowerSources> powerSources,
                             std::shared_ptr<LidState> lid)
    : registry_(std::move(registry)), powerSources_(std::move(powerSources)), lid_(std::move(lid)) {}

std::optional<std::int64_t> HelperSensors::batteryPercent() const {
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return std::nullopt;
    for (const auto& description : *sources) {
        const PropertyDictionary* fields = description ? description->dictionary() : nullptr;
        if (!fields || stringProperty(*fields, "Type") != "InternalBattery") continue;
        // A battery without a readable capacity does not end the search; a later source may still
        // answer.
        if (auto capacity = integerProperty(*fields, "Current Capacity")) return capacity;
    }
    return std::nullopt;
}

std::optional<bool> HelperSensors::externalPowerConnected() const {
    const auto entry = registry_->firstMatchingService(BatteryRegistryReader::batteryClass);
    if (!entry) return std::nullopt;
    // The battery entry's own flag; the merged pack and bank data are not needed for it.
    const auto properties = registry_->properties(*entry);
    if (!properties) return std::nullopt;
    return boolProperty(*properties, "ExternalConnected");
}

// An unreadable lid counts as open, just as a null one does.
bool HelperSensors::clamshellClosed() const { return lid_ && lid_->clamshellClosed().value_or(false); }

std::optional<std::int64_t> HelperSensors::batteryTemperatureCelsius() const {
    const auto entry = registry_->firstMatchingService(BatteryRegistryReader::batteryClass);
    if (!entry) return std::nullopt;
    const auto properties = BatteryRegistryReader::properties(*registry_, *entry);
    if (!properties) return std::nullopt;
    const auto hundredths = integerProperty(*properties, "Temperature");
    if (!hundredths) return std::nullopt;
    // 3057 gives 30, and -50 gives 0, not -1.
    return *hundredths / 100;  // toward zero
}

}  // namespace pelmox
