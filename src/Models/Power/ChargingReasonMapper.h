#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmox {

// Turns the charger's reason bit fields into the texts the diagnostics show. Stateless.
struct ChargingReasonMapper {
    // No text for 0; the matched texts once each, joined with "; "; "Charging paused" when no
    // known bit is set.
    static std::optional<std::string> notChargingReason(std::int64_t value);
    // No text for 0; the matched texts joined with "; "; "Slow charging (code: N)" otherwise.
    static std::optional<std::string> slowChargingReason(std::int64_t value);
};

}  // namespace pelmox
