#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Intents/IntentBatteryReader.h"

namespace pelmox {

// What the intents read and do. `readSnapshot` is asked only when `isLaptop` says the Mac has a
// battery, so a desktop never touches the registry. Each is called on the thread that runs the
// intent; none may be null.
struct IntentEnvironment {
    std::function<bool()> isLaptop;
    std::function<std::optional<IntentBatterySnapshot>()> readSnapshot;
    // Opens the Battery pane of the system's settings; whether it opened.
    std::function<bool()> openBatterySettings;
};

// The answer of an intent: a number, a text, a yes/no, or nothing (an empty result).
using IntentValue = std::variant<std::monostate, std::int64_t, std::string, bool>;

// The answers, as plain functions of whether the Mac has a battery and the snapshot. No intent
// fails: a desktop gets the no-battery answers, an unreadable battery the no-snapshot ones.
struct GetBatteryLevelIntent {
    static constexpr std::string_view title = "Get Battery Level";
    static std::int64_t answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot);
};

struct GetPowerStateIntent {
    static constexpr std::string_view title = "Get Power State";
    static std::string answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot);
};

struct GetBatteryHealthIntent {
    static constexpr std::string_view title = "Get Battery Health";
    static std::string answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot);
};

struct GetTimeRemainingIntent {
    static constexpr std::string_view title = "Get Time Remaining";
    static std::string answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot);
};

struct ShouldUseLowPowerModeIntent {
    static constexpr std::string_view title = "Should Use Low Power Mode";
    // On battery at 30 % or less.
    static bool answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot);
};

struct OpenBatterySettingsIntent {
    static constexpr std::string_view title = "Open Battery Settings";
};

// One intent as the program offers it: `Pelmox intent <command>`.
struct AppIntentEntry {
    std::string_view command;  // "get-battery-level", ...
    std::string_view title;
    IntentValue (*perform)(const IntentEnvironment& environment);
};

// The six intents, in the order of their shortcuts' declaration.
const std::vector<AppIntentEntry>& appIntents();
const AppIntentEntry* findAppIntent(std::string_view command);

// The value as one line of text: the number, the text, "true"/"false"; empty for nothing.
std::string intentValueText(const IntentValue& value);

}  // namespace pelmox
