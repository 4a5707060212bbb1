#pragma once

#include <cstdint>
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

// The platform's number for the state, 0 (nominal) to 3 (critical), as stored and compared.
inline std::int64_t thermalStateNumber(ThermalState state) {
    switch (state) {
        case ThermalState::nominal: return 0;
        case ThermalState::fair: return 1;
        case ThermalState::serious: return 2;
        case ThermalState::critical: return 3;
    }
    return 0;
}

}  // namespace pelmox
