/*
 * Builds a battery snapshot from the properties of one registry entry. The registry lookup and the
 * computation are separate functions, so the computation can run on any property dictionary. Raw
 * properties are read with fallbacks and defaults, then turned into percentages, signed watts and
 * display text. Only a missing entry or unreadable properties give no snapshot; single missing
 * properties do not.
 */
#include "Intents/IntentBatteryReader.h"

#include "Platform/Hardware/Registry.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::IntentBatteryReader {
namespace {

constexpr const char* kBatteryClass = "AppleSmartBattery";

// The fallback key is consulted only when the first yields no integer. A present 0 counts as a
// value and is kept.
std::optional<std::int64_t> firstInteger(const PropertyDictionary& properties, const char* key,
                                         const char* fallbackKey = nullptr) {
    if (auto value = integerProperty(properties, key)) return value;
    if (fallbackKey != nullptr) return integerProperty(properties, fallbackKey);
    return std::nullopt;
}

// (part ÷ whole) × 100 in double precision, cut toward zero; 0 without a positive whole.
std::int64_t truncatedPercent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return 0;
    // Dividing in double first avoids the integer overflow that part × 100 could cause. A part of
    // 2 and a whole of 3 give 66, not 67.
    const double quotient = static_cast<double>(part) / static_cast<double>(whole);
    return truncatedInteger<std::int64_t>(quotient * 100).value_or(0);
}

// The order of the tests decides: a full battery without external power is "On Battery", and the
// full flag wins over the charging flag. ShouldUseLowPowerModeIntent compares against the first
// text.
std::string phaseText(bool externalConnected, bool fullyCharged, bool charging) {
    if (!externalConnected) return "On Battery";
    if (fullyCharged) return "Fully Charged";
    if (charging) return "Charging";
    return "Plugged In";
}

}  // namespace

std::optional<IntentBatterySnapshot> readSnapshot(const Registry& registry) {
    const auto entry = registry.firstMatchingService(kBatteryClass);
    if (!entry) return std::nullopt;
    const auto properties = registry.properties(*entry);
    if (!properties) return std::nullopt;
    return snapshot(*properties);
}

IntentBatterySnapshot snapshot(const PropertyDictionary& properties) {
    const auto current = firstInteger(properties, "AppleRawCurrentCapacity", "CurrentCapacity").value_or(0);
    // With no capacity properties at all, the defaults give 0 ÷ 1, a charge of 0 percent. Health
    // then compares maximum with itself and comes out as 100.
    const auto maximum = firstInteger(properties, "AppleRawMaxCapacity", "MaxCapacity").value_or(1);
    const auto nominal = firstInteger(properties, "NominalChargeCapacity").value_or(maximum);
    const auto design = firstInteger(properties, "DesignCapacity").value_or(maximum);
    const auto voltage_mV = firstInteger(properties, "Voltage").value_or(0);
    const bool external = boolProperty(properties, "ExternalConnected").value_or(false);
    // Needs the external-power flag read just before, since that flag decides the sign of a
    // positive reading.
    const auto amperage_mA = signedAmperage(firstInteger(properties, "InstantAmperage").value_or(0), external);

    IntentBatterySnapshot snapshot;
    snapshot.percentage = truncatedPercent(current, maximum);
    snapshot.health = truncatedPercent(nominal, design);
    snapshot.cycles = firstInteger(properties, "CycleCount").value_or(0);
    // Millivolts times milliamperes are microwatts, hence the division by a million: 12000 mV at
    // -1500 mA gives -18 W. Multiplying as doubles avoids integer overflow.
    snapshot.wattage = static_cast<double>(voltage_mV) * static_cast<double>(amperage_mA) / 1'000'000;
    snapshot.phase = phaseText(external, boolProperty(properties, "FullyCharged").value_or(false),
                               boolProperty(properties, "IsCharging").value_or(false));
    snapshot.timeRemaining = timeRemainingText(firstInteger(properties, "TimeRemaining"));
    return snapshot;
}

std::int64_t signedAmperage(std::int64_t amperage, bool externalConnected) {
    // The 16-bit decoding has to come before the sign rule. A reading of 64036 becomes -1500 here
    // and is then left alone, while a plain 1500 without external power is negated to -1500 below.
    if (amperage >= 32768) amperage -= 65536;
    if (!externalConnected && amperage > 0) amperage = -amperage;
    return amperage;
}

// Hours and minutes are not padded: 125 gives "2h 5m", 60 gives "1h 0m", and the largest accepted
// value, 5999, gives "99h 59m".
std::string timeRemainingText(std::optional<std::int64_t> minutes) {
    if (!minutes || *minutes < 1 || *minutes > 5999) return "Calculating\u2026";
    if (*minutes < 60) return std::to_string(*minutes) + "m";
    return std::to_string(*minutes / 60) + "h " + std::to_string(*minutes % 60) + "m";
}

}  // namespace pelmox::IntentBatteryReader
