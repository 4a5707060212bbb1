/*
 * Answers the app intents and lists them in one table keyed by command name. A reading intent asks
 * the environment whether the Mac has a battery, takes a snapshot only if it does, and hands both
 * to the intent's answer function. The result travels as an IntentValue, which intentValueText
 * turns into text for printing. A missing battery and an unreadable one are ordinary answers here,
 * not errors.
 */
#include "Intents/AppIntents.h"

#include "Models/CachedFormatters.h"

namespace pelmox {
namespace {

constexpr const char* kNoBattery = "This Mac doesn't have a battery.";
constexpr const char* kUnreadable = "Unable to read battery";
constexpr std::int64_t kLowPowerAdviceMaxPercent = 30;

// The snapshot only for a Mac with a battery: a desktop never asks the registry.
std::optional<IntentBatterySnapshot> readIfLaptop(const IntentEnvironment& environment, bool isLaptop) {
    return isLaptop ? environment.readSnapshot() : std::nullopt;
}

// One instance per intent gives each a plain function whose address fits AppIntentEntry::perform.
// The return type of answer picks the variant's alternative: integer, string or bool.
template <typename Intent>
IntentValue performReading(const IntentEnvironment& environment) {
    // Asked once and kept, so the decision to read and the wording of the answer rest on the same
    // result.
    const bool isLaptop = environment.isLaptop();
    return Intent::answer(isLaptop, readIfLaptop(environment, isLaptop));
}

IntentValue performOpenBatterySettings(const IntentEnvironment& environment) {
    // Whether anything opened does not change the (empty) result.
    environment.openBatterySettings();
    return std::monostate{};
}

}  // namespace

std::int64_t GetBatteryLevelIntent::answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot) {
    // The -1 lies outside the percent range, which tells a Mac without a battery from an
    // unreadable one, answered with 0.
    if (!isLaptop) return -1;
    return snapshot ? snapshot->percentage : 0;
}

std::string GetPowerStateIntent::answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot) {
    if (!isLaptop) return kNoBattery;
    if (!snapshot) return kUnreadable;
    return snapshot->phase + " at " + CachedFormatters::wattageCompact(snapshot->wattage, 0, true);
}

std::string GetBatteryHealthIntent::answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot) {
    if (!isLaptop) return kNoBattery;
    if (!snapshot) return kUnreadable;
    return std::to_string(snapshot->health) + "% health, " + std::to_string(snapshot->cycles) + " cycles";
}

std::string GetTimeRemainingIntent::answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot) {
    if (!isLaptop) return kNoBattery;
    if (!snapshot) return kUnreadable;
    return snapshot->timeRemaining;
}

bool ShouldUseLowPowerModeIntent::answer(bool isLaptop, const std::optional<IntentBatterySnapshot>& snapshot) {
    if (!isLaptop || !snapshot) return false;
    // The text must match what phaseText in the battery reader produces; changing it there alone
    // would make this answer false for every battery. The bound is inclusive: on battery, 30 gives
    // true and 31 false. At 10 percent while charging the answer is false.
    return snapshot->phase == "On Battery" && snapshot->percentage <= kLowPowerAdviceMaxPercent;
}

const std::vector<AppIntentEntry>& appIntents() {
    // Built on the first call and not changed afterwards, so the entry pointers that findAppIntent
    // returns stay valid until the program exits.
    static const std::vector<AppIntentEntry> intents{
        {"get-battery-level", GetBatteryLevelIntent::title, performReading<GetBatteryLevelIntent>},
        {"get-power-state", GetPowerStateIntent::title, performReading<GetPowerStateIntent>},
        {"get-battery-health", GetBatteryHealthIntent::title, performReading<GetBatteryHealthIntent>},
        {"get-time-remaining", GetTimeRemainingIntent::title, performReading<GetTimeRemainingIntent>},
        {"should-use-low-power-mode", ShouldUseLowPowerModeIntent::title,
         performReading<ShouldUseLowPowerModeIntent>},
        {"open-battery-settings", OpenBatterySettingsIntent::title, performOpenBatterySettings},
    };
    return intents;
}

// The match is exact and case-sensitive: "get-battery-level" is found, "Get-Battery-Level" gives
// null.
const AppIntentEntry* findAppIntent(std::string_view command) {
    for (const auto& intent : appIntents()) {
        if (intent.command == command) return &intent;
    }
    return nullptr;
}

// The visitor has one overload for each alternative of IntentValue. The separate bool overload
// makes a yes/no read "true" or "false"; converted to a number it would read "1" or "0".
std::string intentValueText(const IntentValue& value) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    };
    return std::visit(Text{}, value);
}

}  // namespace pelmox
