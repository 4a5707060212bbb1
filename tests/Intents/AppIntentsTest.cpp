/*
 * Checks the intents' answers by looking each one up by command and performing it against a
 * made-up environment. The helper run() builds that environment from lambdas that return preset
 * answers and count their calls, so a test can check both the answer and whether the battery was
 * read or the settings were opened. The remaining tests pin the order of the titles, the text form
 * of each kind of value, and the link from shortcuts to intents, which is a command string.
 */
#include <gtest/gtest.h>

#include "Intents/AppIntents.h"
#include "Intents/PelmoxShortcuts.h"

namespace pelmox {
namespace {

// Health, cycles and time are fixed filler here; the tests that use this vary the charge and the
// wattage. The default of -6.432 W is negative because the battery is draining.
IntentBatterySnapshot onBattery(std::int64_t percent, double watts = -6.432) {
    return {percent, 87, 312, watts, "On Battery", "2h 5m"};
}

// Runs the intent named `command` and counts how often the battery was read.
struct Run {
    IntentValue value;
    int snapshotReads = 0;
    int settingsOpened = 0;
};

// The lambdas capture the local result by reference, so the intent has to be performed before this
// function returns. An unknown command is recorded as a failure and skipped, which lets the
// calling test go on without dereferencing null.
Run run(std::string_view command, bool isLaptop, std::optional<IntentBatterySnapshot> snapshot,
        bool settingsOpen = true) {
    Run result;
    IntentEnvironment environment;
    environment.isLaptop = [isLaptop] { return isLaptop; };
    environment.readSnapshot = [&] {
        ++result.snapshotReads;
        return snapshot;
    };
    environment.openBatterySettings = [&] {
        ++result.settingsOpened;
        return settingsOpen;
    };
    const AppIntentEntry* intent = findAppIntent(command);
    EXPECT_NE(intent, nullptr) << command;
    if (intent != nullptr) result.value = intent->perform(environment);
    return result;
}

TEST(AppIntentsTest, AnswersWithAndWithoutABattery) {
    struct Case {
        std::string_view command;
        IntentValue desktop;
        IntentValue unreadable;
        IntentValue present;
    };
    // The 45.4 W here must come out as "+45W", without decimals and with an explicit plus sign.
    const auto charging = IntentBatterySnapshot{64, 87, 312, 45.4, "Charging", "1h 0m"};
    const Case cases[] = {
        {"get-battery-level", std::int64_t{-1}, std::int64_t{0}, std::int64_t{64}},
        {"get-power-state", "This Mac doesn't have a battery.", "Unable to read battery", "Charging at +45W"},
        {"get-battery-health", "This Mac doesn't have a battery.", "Unable to read battery", "87% health, 312 cycles"},
        {"get-time-remaining", "This Mac doesn't have a battery.", "Unable to read battery", "1h 0m"},
        {"should-use-low-power-mode", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The desktop run is given a perfectly good snapshot on purpose: the answer must come from
        // isLaptop being false, not from a failed read.
        const auto desktop = run(c.command, false, charging);
        EXPECT_EQ(desktop.value, c.desktop);
        EXPECT_EQ(desktop.snapshotReads, 0) << "a desktop never reads the registry";
        EXPECT_EQ(run(c.command, true, std::nullopt).value, c.unreadable);
        const auto present = run(c.command, true, charging);
        EXPECT_EQ(present.value, c.present);
        // One answer takes one reading, so its parts cannot come from two different moments.
        EXPECT_EQ(present.snapshotReads, 1);
    }
    EXPECT_EQ(run("get-power-state", true, onBattery(40)).value, IntentValue(std::string("On Battery at -6W")));
    // Zero watts takes the plus sign, even on battery.
    EXPECT_EQ(run("get-power-state", true, onBattery(40, 0)).value, IntentValue(std::string("On Battery at +0W")));
}

TEST(AppIntentsTest, LowPowerAdviceOnBatteryAtThirtyOrLess) {
    // The limit is inclusive: 30 % gives the advice and 31 % does not.
    EXPECT_EQ(run("should-use-low-power-mode", true, onBattery(30)).value, IntentValue(true));
    EXPECT_EQ(run("should-use-low-power-mode", true, onBattery(31)).value, IntentValue(false));
    // A charge of 5 % is far below the limit, yet neither a charging nor a merely plugged-in Mac
    // gets the advice.
    EXPECT_EQ(run("should-use-low-power-mode", true, IntentBatterySnapshot{5, 87, 312, 20, "Charging", "1h 0m"}).value,
              IntentValue(false));
    EXPECT_EQ(run("should-use-low-power-mode", true, IntentBatterySnapshot{5, 87, 312, 0, "Plugged In", "5m"}).value,
              IntentValue(false));
}

TEST(AppIntentsTest, OpeningBatterySettingsAlwaysCompletes) {
    // The intent gives the same empty value whether or not the settings could be opened; the
    // failure does not reach the caller through the value.
    for (const bool opened : {true, false}) {
        const auto result = run("open-battery-settings", true, std::nullopt, opened);
        EXPECT_EQ(result.value, IntentValue(std::monostate{}));
        EXPECT_EQ(result.settingsOpened, 1);
        EXPECT_EQ(result.snapshotReads, 0);
    }
}

TEST(AppIntentsTest, TitlesValueTextsAndShortcuts) {
    std::vector<std::string_view> titles;
    for (const auto& intent : appIntents()) titles.push_back(intent.title);
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Get Battery Level", "Get Power State", "Get Battery Health",
                                                     "Get Time Remaining", "Should Use Low Power Mode",
                                                     "Open Battery Settings"}));
    // Lookup goes by command, so a title finds nothing.
    EXPECT_EQ(findAppIntent("Get Battery Level"), nullptr);
    EXPECT_EQ(intentValueText(std::int64_t{-1}), "-1");
    EXPECT_EQ(intentValueText(true), "true");
    EXPECT_EQ(intentValueText(std::string("87% health, 312 cycles")), "87% health, 312 cycles");
    EXPECT_EQ(intentValueText(std::monostate{}), "");

    const auto& shortcuts = PelmoxShortcuts::appShortcuts();
    // Stops the test here on a wrong count, because the checks below index up to 5.
    ASSERT_EQ(shortcuts.size(), 6u);
    EXPECT_EQ(shortcuts[0].phrase("Pelmox"), "Get battery level in Pelmox");
    EXPECT_EQ(shortcuts[4].phrase("Pelmox"), "Open Battery Settings in Pelmox");
    EXPECT_EQ(shortcuts[5].phrase("Pelmox"), "Should I use Low Power Mode in Pelmox");
    EXPECT_EQ(shortcuts[5].shortTitle, "LPM Recommendation");
    EXPECT_EQ(shortcuts[4].systemImageName, "battery.75percent");
    for (const auto& shortcut : shortcuts) {
        EXPECT_NE(findAppIntent(shortcut.intentCommand), nullptr) << shortcut.intentCommand;
    }
}

}  // namespace
}  // namespace pelmox
