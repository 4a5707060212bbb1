/*
 * Holds the fixed table of app shortcuts and hands out one shared, read-only list of it.
 */
#include "Intents/PelmoxShortcuts.h"

namespace pelmox {

const std::vector<AppShortcut>& PelmoxShortcuts::appShortcuts() {
    // Built on the first call and kept, so the returned reference stays valid. Each prefix ends in
    // a space because phrase() appends the application's name directly.
    static const std::vector<AppShortcut> shortcuts{
        {"get-battery-level", "Get battery level in ", "Battery Level", "battery.100"},
        {"get-power-state", "Get power state in ", "Power State", "bolt.fill"},
        {"get-battery-health", "Get battery health in ", "Battery Health", "heart.fill"},
        {"get-time-remaining", "Get time remaining in ", "Time Remaining", "clock"},
        {"open-battery-settings", "Open Battery Settings in ", "Battery Settings", "battery.75percent"},
        {"should-use-low-power-mode", "Should I use Low Power Mode in ", "LPM Recommendation", "leaf.fill"},
    };
    return shortcuts;
}

}  // namespace pelmox
