#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Hardware/PropertyValue.h"

namespace pelmox {

class Registry;

// What the reading intents tell about the battery, read afresh from the battery's registry
// entry on every call, independent of the application's monitor and view model.
struct IntentBatterySnapshot {
    std::int64_t percentage = 0;  // charge, percent, truncated
    std::int64_t health = 0;      // full-charge against design capacity, percent, truncated
    std::int64_t cycles = 0;
    double wattage = 0;           // battery watts, negative while discharging
    std::string phase;            // "On Battery", "Fully Charged", "Charging" or "Plugged In"
    std::string timeRemaining;    // "2h 5m", "45m" or "Calculating…"

    bool operator==(const IntentBatterySnapshot&) const = default;
};

// Reads the entry of class "AppleSmartBattery". A property counts only when present with the
// expected type; otherwise the next source or the default applies. Stateless; safe from any
// thread as far as the registry is.
namespace IntentBatteryReader {

// No value when there is no battery entry or its properties cannot be read.
std::optional<IntentBatterySnapshot> readSnapshot(const Registry& registry);
IntentBatterySnapshot snapshot(const PropertyDictionary& properties);

// A reading of 32768 or more is a 16-bit two's-complement value; without external power a
// positive value is negated, so discharge is always negative.
std::int64_t signedAmperage(std::int64_t amperage, bool externalConnected);

// 1...5999 minutes as "2h 5m" or "45m"; anything else (none, 0, 65535) "Calculating…".
std::string timeRemainingText(std::optional<std::int64_t> minutes);

}  // namespace IntentBatteryReader
}  // namespace pelmox
