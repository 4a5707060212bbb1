#pragma once

#include <nlohmann/json.hpp>

namespace pelmox {

// Which charge-control mechanisms the Mac offers, as the helper probed them at boot. At most
// one charging key set and one discharge key set is reported: the newer set wins. Shared by
// the daemon and the application; JSON members are the field names, all five required.
struct HelperCapabilities {
    bool tahoeCharging = false;      // "CHTE"
    bool preTahoeCharging = false;   // "CH0B" and "CH0C", without "CHTE"
    bool tahoeDischarge = false;     // "CHIE"
    bool preTahoeDischarge = false;  // "CH0I", without "CHIE"
    bool nativeCharging = false;     // the native charge-limit backend exists

    static constexpr HelperCapabilities none() { return HelperCapabilities{}; }

    bool canControlCharging() const { return tahoeCharging || preTahoeCharging || nativeCharging; }
    bool canForceDischarge() const { return tahoeDischarge || preTahoeDischarge; }

    nlohmann::json toJson() const;
    // All five members must be JSON booleans; throws std::invalid_argument naming the first
    // that is missing or mistyped. Other members are ignored.
    static HelperCapabilities fromJson(const nlohmann::json& json);

    bool operator==(const HelperCapabilities&) const = default;
};

}  // namespace pelmox
