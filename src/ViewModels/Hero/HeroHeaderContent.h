#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Devices/MacModel.h"
#include "Models/Power/PowerPhase.h"
#include "Models/Power/PowerState.h"
#include "Platform/Values/Color.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// Which way the battery's power flows.
enum class BatteryFlow { charging, discharging, idle };

// On the charger only a flow beyond 18 W counts (smaller ones are the charger's own wobble);
// on battery, beyond 0.5 W. Comparisons are strict.
BatteryFlow batteryFlow(double smoothedWattage, bool externalConnected);

// The power card's status chip: "Supplementing" when the battery helps the charger, else from
// the phase ("On Hold", "Thermal", "Charging", "Full", "On Battery", "Connected").
std::string batteryChipLabel(BatteryFlow flow, bool externalConnected, PowerPhase phase);

// Orange while a held battery still helps the charger; otherwise the display state's colour.
Color desktopDialColor(BatteryFlow flow, bool externalConnected, PowerPhase phase, const Color& wattageColor);

// The carbon text without its "Today: " prefix ("12g CO₂").
std::string carbonBadgeText(std::string_view carbonText);

// Everything the hero's header shows, from one publish of the view model.
struct HeroHeaderContent {
    std::string powerTitle;  // "AC Power" or "Battery"
    std::string chipLabel;
    Color chipColor = SystemColors::secondary();
    std::string modelName;
    std::string chipName;               // this Mac's processor; empty: no line
    std::optional<std::string> carbon;  // the badge's text
    double wattage = 0;                 // the battery's, positive while charging
    Color dialColor = SystemColors::secondary();
    std::optional<std::int64_t> adapterWatts;

    bool operator==(const HeroHeaderContent&) const = default;
};

// `model` is the Mac the hero draws (the simulated one in the sandbox); `chipName` always names
// this Mac's processor.
HeroHeaderContent heroHeaderContent(const DisplayState& display, const std::optional<PowerState>& state,
                                    MacModel model, std::string chipName);

}  // namespace pelmox
