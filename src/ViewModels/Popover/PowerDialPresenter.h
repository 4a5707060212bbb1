#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Power/PowerState.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Values/Color.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The head of the popover: the half dial of the battery's present watts and one status line
// under it (the phase, with the percentage on battery; a badge while the Mac is warm; the time
// to empty or full). Derived from the display state and the latest reading (absent before the
// first poll); no Qt.
struct PowerDialPresenter {
    static constexpr double gaugeBaseHeight = 100;  // points, times the text-scale multiplier
    static constexpr std::string_view nominalThermalText = "Nominal";
    static constexpr std::string_view gaugeTip =
        "Shows how much power your Mac is using or receiving right now. Left means draining "
        "battery, right means charging.";
    static constexpr std::string_view statusTip =
        "Your battery's current state — whether it's charging, draining, full, or being managed "
        "by macOS.";
    static constexpr std::string_view thermalTip =
        "Your Mac's temperature status. \"Fair\" means it's warming up. \"Serious\" means it may "
        "slow down to cool off. \"Critical\" means it's too hot.";
    static constexpr std::string_view timeTip =
        "Estimated time until your battery is empty (or full, while charging), based on recent "
        "actual power usage.";

    struct ThermalBadge {
        std::string text;
        Color fill;
        bool operator==(const ThermalBadge&) const = default;
    };

    struct Content {
        double gaugeWattage = 0;
        Color gaugeColor;
        std::optional<std::int64_t> adapterWatts;
        ColorBlindMode colorBlindMode = ColorBlindMode::off;
        double gaugeHeight = gaugeBaseHeight;
        std::string phaseLabel;
        std::optional<ThermalBadge> thermalBadge;
        std::optional<std::string> timeText;
        bool operator==(const Content&) const = default;
    };

    static Content content(const DisplayState& state, const std::optional<PowerState>& reading,
                           ColorBlindMode colorBlindMode, double textScaleMultiplier);

    // The phase label, then " 84%" while a reading says the Mac runs on battery.
    static std::string phaseLabel(const DisplayState& state,
                                  const std::optional<PowerState>& reading);
    // None while an estimate makes no sense; the own estimate (worded shorter) before the
    // system's; "Calculating…" while neither exists.
    static std::optional<std::string> timeText(const DisplayState& state);
    static std::optional<ThermalBadge> thermalBadge(const DisplayState& state);
};

// Which way energy flows through the battery now: into it (true), out of it (false), or none
// (no reading, under 0.5 W either way, or a non-finite wattage).
std::optional<bool> batteryChargeDirection(const std::optional<PowerState>& reading);

}  // namespace pelmox
