#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Models/RawValueEnum.h"
#include "Models/UUID.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One of the user's alert rules: battery falls through a percentage on battery power, a named
// application launches on battery power, or the battery runs hot while charging. Every rule
// carries every field whatever its kind; nothing is range-checked. Equal when all fields are.
struct LowPowerRule {
    enum class Kind { batteryThreshold, appLaunch, batteryHot };

    static constexpr double defaultTemperatureThresholdC = 38.0;

    UUID id = UUID::random();
    Kind kind = Kind::batteryThreshold;
    bool enabled = true;
    std::int64_t thresholdPercent = 30;
    double temperatureThresholdC = defaultTemperatureThresholdC;
    std::string bundleID;     // compared exactly
    std::string displayName;  // used in the alert title
    std::optional<WallTime> lastFiredAt;

    bool operator==(const LowPowerRule&) const = default;

    // All keys but "lastFiredAt" are required; throws DecodingError.
    static LowPowerRule fromJSON(const nlohmann::json& object);
    // "lastFiredAt" only when present.
    nlohmann::json toJSON() const;
};

template <>
struct RawValues<LowPowerRule::Kind> {
    static constexpr std::array<std::pair<LowPowerRule::Kind, std::string_view>, 3> table{{
        {LowPowerRule::Kind::batteryThreshold, "batteryThreshold"},
        {LowPowerRule::Kind::appLaunch, "appLaunch"},
        {LowPowerRule::Kind::batteryHot, "batteryHot"},
    }};
};

}  // namespace pelmox
