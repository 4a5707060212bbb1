#pragma once

#include <optional>
#include <string_view>

namespace pelmox {

// The process thermal state the platform reports, from coolest to hottest.
enum class ThermalState { nominal, fair, serious, critical };

inline std::string_view rawValue(ThermalState state) {
    switch (state) {
        case ThermalState::nominal: return "nominal";
        case ThermalState::fair: return "fair";
        case ThermalState::serious: return "serious";
        case ThermalState::critical: return "critical";
    }
    return "nominal";
}

}  // namespace pelmox
