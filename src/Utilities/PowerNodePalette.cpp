/*
 * Maps a power phase to a shared theme colour for each node, with one check ahead of the phase:
 * wattage for the battery, connection for the adapter.
 */
#include "Utilities/PowerNodePalette.h"

#include "Utilities/ThemeColors.h"

namespace pelmox::PowerNodePalette {
namespace {

constexpr double kDischargingBelow_W = -0.5;

}  // namespace

const Color& battery(PowerPhase phase, double wattage) {
    // The comparison is strict: -0.6 W while charging is orange, but exactly -0.5 W, or NaN, goes
    // on to the phase.
    if (wattage < kDischargingBelow_W) return ThemeColors::orange();
    switch (phase) {
        case PowerPhase::draining:
        case PowerPhase::supplementing: return ThemeColors::orange();
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
        case PowerPhase::full:
        case PowerPhase::bootSurge: return ThemeColors::blue();
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold: return ThemeColors::beige();
        case PowerPhase::thermalHold: return ThemeColors::yellow();
        case PowerPhase::noBattery: return SystemColors::secondary();
    }
    // Covers a value outside the cases above; with no default there, a compiler can warn about an
    // unhandled phase.
    return SystemColors::secondary();
}

const Color& adapter(PowerPhase phase, bool connected) {
    if (!connected) return SystemColors::secondary();
    switch (phase) {
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold: return ThemeColors::beige();
        case PowerPhase::thermalHold: return ThemeColors::yellow();
        default: return ThemeColors::blue();
    }
}

const Color& system(PowerPhase) {
    return ThemeColors::orange();
}

}  // namespace pelmox::PowerNodePalette
