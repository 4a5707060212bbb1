#pragma once

#include <string>
#include <string_view>

#include "Platform/Values/Color.h"

namespace pelmox {

// What the battery-control strip's mode banner announces: one of eight kinds, which the strip
// chooses, with a detail sentence the strip words. The label, symbol and tint follow the kind
// alone. Pure.
struct BatteryControlMode {
    enum class Kind { discharging, onBattery, holding, starting, charging, supplementing, toppingUp, full };

    Kind kind = Kind::holding;
    std::string detail;

    std::string_view label() const;
    // The symbol's name in the application's symbol set.
    std::string_view icon() const;
    const Color& tint() const;

    bool operator==(const BatteryControlMode&) const = default;
};

}  // namespace pelmox
