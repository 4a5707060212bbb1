/*
 * Maps the banner's kind to its fixed label, symbol name and colour through three parallel
 * switches. The detail text plays no part in them, and nothing is stored or changed. A new kind
 * needs a case in each switch, or it falls through to the holding values at the end.
 */
#include "ViewModels/BatteryControl/BatteryControlMode.h"

#include "Utilities/ThemeColors.h"

namespace pelmox {

std::string_view BatteryControlMode::label() const {
    switch (kind) {
        case Kind::discharging:
            return "Discharging";
        case Kind::onBattery:
            return "On Battery";
        case Kind::holding:
            return "Holding";
        case Kind::starting:
            return "Starting";
        case Kind::charging:
            return "Charging";
        case Kind::supplementing:
            return "Supplementing";
        case Kind::toppingUp:
            return "Topping up";
        case Kind::full:
            return "Full";
    }
    // Reached when kind matches no case. With no default label in the switch, compilers can warn
    // about an enumerator left out.
    return "Holding";
}

std::string_view BatteryControlMode::icon() const {
    switch (kind) {
        case Kind::discharging:
            return "arrow.down.circle.fill";
        case Kind::onBattery:
            return "battery.50";
        case Kind::holding:
            return "pause.circle.fill";
        case Kind::starting:
            return "bolt.horizontal.circle.fill";
        case Kind::charging:
            return "bolt.fill";
        case Kind::supplementing:
            return "bolt.badge.exclamationmark.fill";
        case Kind::toppingUp:
            return "bolt.badge.clock.fill";
        case Kind::full:
            return "checkmark.circle.fill";
    }
    return "pause.circle.fill";
}

// Colours are shared by group, so tint alone does not identify a kind: orange covers discharging,
// onBattery and supplementing, while teal covers starting, charging and toppingUp.
const Color& BatteryControlMode::tint() const {
    switch (kind) {
        case Kind::discharging:
        case Kind::onBattery:
        case Kind::supplementing:
            return ThemeColors::orange();
        case Kind::holding:
            return ThemeColors::beige();
        case Kind::starting:
        case Kind::charging:
        case Kind::toppingUp:
            return ThemeColors::teal();
        case Kind::full:
            return ThemeColors::green();
    }
    return ThemeColors::beige();
}

}  // namespace pelmox
