#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/History/PowerSample.h"
#include "Platform/Values/Color.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// The advanced battery-control card's temperature pause and recent temperature sections, from
// the present reading, the two heat-protection settings and the helper's heat pause alone. All
// temperatures in degrees Celsius. Pure.
namespace AdvancedBatteryControlRules {

inline constexpr std::int64_t thresholdLowest = 32;
inline constexpr std::int64_t thresholdHighest = 45;
inline constexpr std::int64_t hysteresisLowest = 1;
inline constexpr std::int64_t hysteresisHighest = 10;

// The temperature pause section for one build.
struct TemperaturePause {
    bool known = false;  // a present temperature above 0
    std::int64_t resume = 0;
    double fraction = 0;  // of the bar: 20 °C empty ... 50 °C full
    Color readingColor = SystemColors::secondary();
    std::string symbol;      // "thermometer.high" while paused
    Color symbolColor = SystemColors::secondary();
    std::string chipText;    // "PAUSED" or "ARMED"
    Color chipTint = SystemColors::secondary();
    bool chipFilled = false;
    std::string readingText;  // "36.2°C", or "—"
    std::string resumeText;   // "resume below 35°C"
    std::string thresholdAccessibleValue;   // "38 degrees Celsius"
    std::string hysteresisAccessibleValue;  // "3 degree margin"
};

TemperaturePause temperaturePause(double temperatureCelsius, std::int64_t threshold, std::int64_t hysteresis,
                                  bool heatPauseActive);

// A slider's position as the setting it stores: rounded half away from zero into the range, or
// none when that is the stored value already (nothing is stored or saved then).
std::optional<std::int64_t> sliderStore(double position, std::int64_t stored, std::int64_t lowest,
                                        std::int64_t highest);

// The slider row's value text: "38°C".
std::string sliderValueText(std::int64_t value, const std::string& unit);

// The recent temperature section: the cached readings that carry a temperature above 0, in order.
std::vector<std::pair<WallTime, double>> temperatureSamples(const std::vector<PowerSample>& history);
std::vector<std::pair<WallTime, double>> temperatureSamples(const PowerSampleList& history);
// "Currently 36.2 degrees Celsius, range 31.0 to 37.4 over 59 minutes".
std::string sparklineAccessibility(const std::vector<std::pair<WallTime, double>>& samples);

// The scheduled top-off section's tiles.
struct TriggerTile {
    std::string icon;
    std::string label;
    std::string detail;
    bool on = false;
    bool disabled = false;
    std::string accessibleLabel;  // "Calendar trigger, active. 2 rules."
};
inline constexpr std::int64_t sailingBandLowest = 1;
inline constexpr std::int64_t sailingBandHighest = 20;
// A rule tile: "Add a rule", "1 rule", "2 rules".
TriggerTile ruleTile(const std::string& icon, const std::string& label, std::size_t count);
// The Manual tile: a message on show replaces its detail, also while topping up.
TriggerTile manualTile(bool toppingUp, const std::optional<std::string>& message);

// The row shown while the helper is not enabled.
std::string helperDisabledText(bool available);
std::string helperDisabledHelp(bool available);

}  // namespace AdvancedBatteryControlRules

}  // namespace pelmox
