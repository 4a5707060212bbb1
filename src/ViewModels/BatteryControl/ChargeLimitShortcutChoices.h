#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pelmox {

// What the charge-limit shortcut sheet offers: the percentages a person can hand to their
// "Set Charge Limit" shortcut, and the sheet's words.
namespace ChargeLimitShortcutChoices {

inline constexpr std::array<int, 5> percentages{80, 85, 90, 95, 100};
inline constexpr int initialPercentage = 80;

inline constexpr std::string_view title = "Set Charge Limit";
inline constexpr std::string_view subtitle = "Sends the chosen percentage to Apple's built-in Shortcut.";
inline constexpr std::string_view pickerLabel = "Charge limit percentage";
inline constexpr std::string_view guideTitle = "Shortcut not installed?";
inline constexpr std::string_view guide =
    "If \"Set Charge Limit\" doesn't run, you need to author the wrapper once:\n"
    "\n"
    "1. Open Shortcuts.app.\n"
    "2. Tap + to create a new shortcut.\n"
    "3. Search and add the action \"Set Charge Limit\".\n"
    "4. Save the shortcut as \"Set Charge Limit\" (this exact name).\n"
    "\n"
    "Then come back here and try again.";

// A segment's text: "80%".
inline std::string segmentLabel(int percent) {
    return std::to_string(percent) + "%";
}

}  // namespace ChargeLimitShortcutChoices

}  // namespace pelmox
