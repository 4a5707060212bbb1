/*
 * Turns the display state and an optional power state into the plain values the hero's header
 * shows. The flow direction is worked out once from the smoothed wattage, and both the chip label
 * and the dial colour take that result, so they cannot disagree about it. Nothing is kept between
 * calls.
 */
#include "ViewModels/Hero/HeroHeaderContent.h"

#include <utility>

#include "Utilities/PowerNodePalette.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {

// At -10 W this gives idle on the charger but discharging on battery. Not-a-number fails both
// comparisons and gives idle.
BatteryFlow batteryFlow(double smoothedWattage, bool externalConnected) {
    const double threshold = externalConnected ? 18 : 0.5;
    if (smoothedWattage > threshold) return BatteryFlow::charging;
    if (smoothedWattage < -threshold) return BatteryFlow::discharging;
    return BatteryFlow::idle;
}

std::string batteryChipLabel(BatteryFlow flow, bool externalConnected, PowerPhase phase) {
    // Must come before the switch: a held or full phase would otherwise hide that the battery is
    // draining beside the charger.
    if (flow == BatteryFlow::discharging && externalConnected) return "Supplementing";
    switch (phase) {
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold: return "On Hold";
        case PowerPhase::thermalHold: return "Thermal";
        case PowerPhase::charging:
        case PowerPhase::trickleCharge: return "Charging";
        case PowerPhase::full: return "Full";
        case PowerPhase::draining:
        case PowerPhase::supplementing: return "On Battery";
        default: return "Connected";
    }
}

Color desktopDialColor(BatteryFlow flow, bool externalConnected, PowerPhase phase, const Color& wattageColor) {
    const bool held = phase == PowerPhase::onHold || phase == PowerPhase::chargeLimitHold;
    if (flow == BatteryFlow::discharging && externalConnected && held) return ThemeColors::orange();
    return wattageColor;
}

std::string carbonBadgeText(std::string_view carbonText) {
    constexpr std::string_view prefix = "Today: ";
    std::string text(carbonText);
    // Removes every occurrence, not just a leading one; the search resumes at the cut, where the
    // following text has moved up.
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
        text.erase(at, prefix.size());
    }
    return text;
}

HeroHeaderContent heroHeaderContent(const DisplayState& display, const std::optional<PowerState>& state,
                                    MacModel model, std::string chipName) {
    // Without a power state this is false, so the title reads "Battery" and the 0.5 W threshold
    // applies.
    const bool external = state && state->externalConnected;
    const double watts = display.smoothedWattage;
    const BatteryFlow flow = batteryFlow(watts, external);
    HeroHeaderContent content;
    content.powerTitle = external ? "AC Power" : "Battery";
    content.chipLabel = batteryChipLabel(flow, external, display.phase);
    content.chipColor = PowerNodePalette::battery(display.phase, watts);
    content.modelName = std::string(displayName(model));
    content.chipName = std::move(chipName);
    if (display.carbonFootprintText) content.carbon = carbonBadgeText(*display.carbonFootprintText);
    content.wattage = watts;
    content.dialColor = desktopDialColor(flow, external, display.phase, display.wattageColor);
    if (state) content.adapterWatts = state->adapterWatts;
    return content;
}

}  // namespace pelmox
