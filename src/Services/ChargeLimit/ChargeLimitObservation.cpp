/*
 * Turns gate states and inferred limits into the text used in log lines, and reads the system's
 * stored limit as a double, whichever numeric type the preference holds.
 */
#include "Services/ChargeLimit/ChargeLimitObservation.h"

namespace pelmox {

std::string_view caseName(ChargeGateState state) {
    switch (state) {
        case ChargeGateState::charging: return "charging";
        case ChargeGateState::paused: return "paused";
        case ChargeGateState::unknown: return "unknown";
        case ChargeGateState::unsupported: return "unsupported";
    }
    return "unknown";
}

std::string InferredLimit::text() const {
    if (!percent_) return "unknown";
    return "inferred(" + std::to_string(*percent_) + ")";
}

std::optional<double> systemChargeLimitPreference(const SystemPreferences& preferences) {
    const auto value = preferences.value(systemChargeLimitDomain, systemChargeLimitKey);
    if (!value) return std::nullopt;
    // A stored integer 80 comes back as 80.0; a value that is neither real nor integer counts as
    // missing.
    if (auto real = value->real()) return *real;
    if (auto integer = value->integer()) return static_cast<double>(*integer);
    return std::nullopt;
}

}  // namespace pelmox
