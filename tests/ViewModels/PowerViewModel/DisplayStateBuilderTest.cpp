/*
 * Checks how DisplayStateBuilder turns a raw PowerState, the user's settings, side data and an
 * optional history into the texts, colours and numbers the views show. Most tests start from
 * draining(), change the few fields under test and call the fixture's build(). Much of the table
 * data sits at the edges: rounding, thresholds, missing values and numbers that are not finite.
 * The last test ties the two ways of filling a DisplayState together: refresh() on an existing one
 * must end up equal to a new build().
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Support/ScopedTimeZone.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/DisplayStateBuilder.h"

namespace pelmox {
namespace {

// Sensor figures that are not finite must come out as a dash, a fallback or no value. Converting
// such a double to an integer is undefined behaviour in C++, so the builder has to catch them
// first.
constexpr double builderNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double builderInf = std::numeric_limits<double>::infinity();

// 2026-01-01 12:00 UTC.
WallTime noon() {
    return VirtualClock::defaultWallStart() + std::chrono::hours(12);
}

// The common starting point: a healthy battery discharging, with no charger, no system percentage
// and no diagnostics set. Tests rely on these exact figures, for instance 80.4 for the rounded 80%
// and 412 for the cycle texts, so a change here reaches many expectations.
PowerState draining() {
    PowerState state;
    state.timestamp = noon();
    state.smoothedWattage = -8.2;
    state.batteryPercentage = 80.4;
    state.batteryHealth = 94.6;
    state.cycleCount = 412;
    state.temperature_C = 25;
    state.phase = PowerPhase::draining;
    return state;
}

// Two wattage readings and one of the GPU, as the monitor hands them while the popover is open.
PowerMonitor::HistorySnapshot twoReadingSeries() {
    PowerMonitor::HistorySnapshot series;
    series.wattageValues = {-8, -9};
    series.wattageTimestamps = {noon(), noon() + std::chrono::seconds(30)};
    series.componentData["GPU"] = {1.5};
    series.componentTimestamps["GPU"] = {noon()};
    return series;
}

// googletest makes a new fixture object for each test, so changes to settings and side last
// through one test and do not reach the next. Within a test they do carry over from one build() to
// the following one.
class DisplayStateBuilderTest : public ::testing::Test {
  protected:
    // The current time is fixed at noon, so end times can be written out as literals. Without a
    // series the history stays empty, and without systemMax the health figure comes from the
    // reading.
    DisplayState build(const PowerState& state,
                       const PowerMonitor::HistorySnapshot* series = nullptr,
                       std::optional<std::int64_t> systemMax = std::nullopt) {
        return DisplayStateBuilder::build({
            .state = state,
            .series = series,
            .settings = settings,
            .side = side,
            .now = noon(),
            .systemMaxCapacityPercent = systemMax,
        });
    }

    // The expected clock texts, such as 1:30 PM for noon plus 90 minutes, are in UTC and would not
    // match on a machine in another zone.
    test::ScopedTimeZone utc{"UTC"};
    PelmoxSettings settings;
    DisplaySideData side;
};

TEST_F(DisplayStateBuilderTest, WattageTextRoundsHalfAwayFromZeroAndSignsWholeWatts) {
    const struct {
        PowerPhase phase;
        double watts;
        const char* text;
    } cases[] = {
        {PowerPhase::charging, 0.4, "0W"},   {PowerPhase::charging, 0.6, "+1W"},
        {PowerPhase::draining, -0.6, "-1W"}, {PowerPhase::charging, 12.5, "+13W"},
        {PowerPhase::draining, -0.4, "0W"},  {PowerPhase::draining, -12.5, "-13W"},
        {PowerPhase::noBattery, 12, "--"},   {PowerPhase::draining, builderNaN, "--"},
        {PowerPhase::charging, builderInf, "--"},   {PowerPhase::draining, -1e300, "--"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayStateBuilder::wattageText(c.phase, c.watts), c.text) << c.watts;
    }
}

TEST_F(DisplayStateBuilderTest, MenuBarColourFollowsDischargeThenPhase) {
    const Color& orange = ThemeNSColors::orange();
    const Color& pink = ThemeNSColors::pink();
    const Color& blue = ThemeNSColors::blue();
    const struct {
        PowerPhase phase;
        double watts;
        ColorBlindMode mode;
        Color expected;
    } cases[] = {
        {PowerPhase::charging, -0.4, ColorBlindMode::off, blue},
        {PowerPhase::charging, -0.6, ColorBlindMode::off, orange},
        {PowerPhase::charging, -0.6, ColorBlindMode::tritanopia, pink},
        {PowerPhase::charging, -0.6, ColorBlindMode::deuteranopia, orange},
        {PowerPhase::draining, 0, ColorBlindMode::off, orange},
        {PowerPhase::supplementing, 2, ColorBlindMode::tritanopia, pink},
        {PowerPhase::trickleCharge, 0, ColorBlindMode::off, blue},
        {PowerPhase::full, 0, ColorBlindMode::off, blue},
        {PowerPhase::bootSurge, 0, ColorBlindMode::off, blue},
        {PowerPhase::onHold, 0, ColorBlindMode::off, ThemeNSColors::beige()},
        {PowerPhase::chargeLimitHold, 0, ColorBlindMode::off, ThemeNSColors::beige()},
        {PowerPhase::thermalHold, 0, ColorBlindMode::off, ThemeNSColors::yellow()},
        {PowerPhase::noBattery, 0, ColorBlindMode::off, SystemColors::secondaryLabel()},
        // NaN skips the discharge row.
        {PowerPhase::charging, builderNaN, ColorBlindMode::off, blue},
        {PowerPhase::chargeLimitHold, -builderInf, ColorBlindMode::off, orange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayStateBuilder::menuBarColor(c.phase, c.watts, c.mode), c.expected)
            << label(c.phase) << " " << c.watts;
    }
}

TEST_F(DisplayStateBuilderTest, NoBatteryShowsDashesInTheSecondaryColour) {
    PowerState state = draining();
    state.phase = PowerPhase::noBattery;
    // A strong discharge on purpose: -30 W would give a number and the discharge colour in another
    // phase, but the missing battery comes first for both.
    state.smoothedWattage = -30;
    const DisplayState display = build(state);
    EXPECT_EQ(display.wattageText, "--");
    EXPECT_EQ(display.wattageColor, SystemColors::secondaryLabel());
    EXPECT_EQ(display.phaseLabel, "No Battery");
}

TEST_F(DisplayStateBuilderTest, TimeTexts) {
    const struct {
        std::optional<std::int64_t> minutes;
        std::optional<std::string> text;
    } remaining[] = {
        {std::nullopt, std::nullopt},
        {0, std::nullopt},
        {-5, std::nullopt},
        {59, "59m"},
        {60, "1h 0m"},
        {125, "2h 5m"},
    };
    for (const auto& c : remaining) {
        EXPECT_EQ(DisplayStateBuilder::timeRemainingText(c.minutes), c.text);
    }
    const struct {
        std::optional<std::int64_t> minutes;
        std::optional<std::string> text;
    } calculated[] = {
        {0, std::nullopt},
        {-45, "~45m until empty"},
        {65, "~1h 5m until full"},
        {std::numeric_limits<std::int64_t>::min(), "~153722867280912930h 8m until empty"},
    };
    for (const auto& c : calculated) {
        EXPECT_EQ(DisplayStateBuilder::calculatedTimeRemainingText(c.minutes), c.text);
    }
}

TEST_F(DisplayStateBuilderTest, EndTimeOnlyWhileMovingAndWithinADay) {
    const struct {
        PowerPhase phase;
        std::optional<std::int64_t> system;
        std::optional<std::int64_t> calculated;
        std::optional<std::string> text;
    } cases[] = {
        {PowerPhase::draining, 90, std::nullopt, "1:30 PM"},
        {PowerPhase::draining, std::nullopt, -90, "1:30 PM"},
        {PowerPhase::charging, 1439, std::nullopt, "11:59 AM"},
        {PowerPhase::charging, 1440, std::nullopt, std::nullopt},
        {PowerPhase::supplementing, std::nullopt, -1440, std::nullopt},
        {PowerPhase::trickleCharge, 0, 30, std::nullopt},  // the system's 0 does not fall back
        {PowerPhase::full, 90, std::nullopt, std::nullopt},
        {PowerPhase::chargeLimitHold, 90, 90, std::nullopt},
    };
    for (const auto& c : cases) {
        PowerState state = draining();
        state.phase = c.phase;
        state.timeRemaining_min = c.system;
        state.calculatedTimeRemaining_min = c.calculated;
        EXPECT_EQ(build(state).endTimeText, c.text) << label(c.phase);
    }
}

TEST_F(DisplayStateBuilderTest, TemperatureInTheUsersUnitOrAnEmDash) {
    const struct {
        double celsius;
        TemperatureUnit unit;
        const char* text;
    } cases[] = {
        {25, TemperatureUnit::celsius, "25.0°C"},    {25, TemperatureUnit::fahrenheit, "77.0°F"},
        {31.26, TemperatureUnit::celsius, "31.3°C"}, {0, TemperatureUnit::celsius, "—"},
        {-3, TemperatureUnit::fahrenheit, "—"},      {builderNaN, TemperatureUnit::celsius, "—"},
        {builderInf, TemperatureUnit::celsius, "—"},        {1e308, TemperatureUnit::fahrenheit, "—"},
    };
    for (const auto& c : cases) {
        settings.temperatureUnit = c.unit;
        PowerState state = draining();
        state.temperature_C = c.celsius;
        EXPECT_EQ(build(state).temperatureText, c.text) << c.celsius;
    }
}

TEST_F(DisplayStateBuilderTest, PercentagesHealthAndCycles) {
    PowerState state = draining();
    DisplayState display = build(state);
    EXPECT_EQ(display.batteryPercent, "80%");
    // The fraction keeps the unrounded 80.4, while the text and currentDisplayPercent are rounded
    // to 80.
    EXPECT_DOUBLE_EQ(display.batteryFraction, 0.804);
    EXPECT_EQ(display.healthPercent, "95%");
    EXPECT_EQ(display.cycleCountText, "412 cycles");
    // Without a design cycle count there is nothing to divide by, so the text gives the bare count
    // and the progress has no value.
    EXPECT_FALSE(display.cycleProgress.has_value());
    EXPECT_EQ(display.currentDisplayPercent, 80);

    // The system's own maximum capacity wins over the reading; the power-sources percentage
    // over the battery's.
    state.iopsPercent = 79;
    state.diagnostics = BatteryDiagnostics{};
    state.diagnostics->designCycleCount = 1000;
    display = build(state, nullptr, 91);
    EXPECT_EQ(display.batteryPercent, "79%");
    EXPECT_EQ(display.healthPercent, "91%");
    EXPECT_EQ(display.cycleCountText, "412 / 1000 cycles");
    // 412 cycles of 1000.
    EXPECT_DOUBLE_EQ(display.cycleProgress.value(), 0.412);
    EXPECT_EQ(display.designCycleCount, 1000);

    // Non-finite figures count as unknown and never reach an integer conversion.
    state.iopsPercent.reset();
    state.batteryPercentage = builderNaN;
    state.batteryHealth = builderInf;
    // A design count of zero is treated like a missing one; dividing by it would give an infinite
    // progress.
    state.diagnostics->designCycleCount = 0;
    display = build(state);
    EXPECT_EQ(display.batteryPercent, "--%");
    EXPECT_EQ(display.healthPercent, "--%");
    // The numeric fields have no way to say unknown, so they fall back to 0 while the texts show
    // dashes.
    EXPECT_EQ(display.currentDisplayPercent, 0);
    EXPECT_EQ(display.batteryFraction, 0);
    EXPECT_FALSE(display.cycleProgress.has_value());
}

TEST_F(DisplayStateBuilderTest, ChargerConnectionThermalAndDailyRange) {
    PowerState state = draining();
    EXPECT_FALSE(build(state).adapterInfo.has_value());
    state.externalConnected = true;
    // A charger that is connected but has no known wattage still gets a text; the wattage replaces
    // it once it is there.
    EXPECT_EQ(build(state).adapterInfo, "Charger connected");
    state.adapterWatts = 96;
    state.connectionType = ConnectionType::usbCPD;
    state.thermalState = ThermalState::serious;
    state.diagnostics = BatteryDiagnostics{};
    state.diagnostics->dailyMinSoc = 20;
    state.diagnostics->dailyMaxSoc = 80;
    const DisplayState display = build(state);
    EXPECT_EQ(display.adapterInfo, "96W charger");
    EXPECT_EQ(display.connectionTypeText, "USB-C PD");
    EXPECT_EQ(display.thermalStateText, "Serious");
    EXPECT_EQ(display.thermalStateColor, ThemeNSColors::orange());
    EXPECT_EQ(display.dailySocRangeText, "Today: 20% — 80%");
    // The range needs both ends, so losing the maximum alone removes the whole text.
    state.diagnostics->dailyMaxSoc.reset();
    EXPECT_FALSE(build(state).dailySocRangeText.has_value());
}

TEST_F(DisplayStateBuilderTest, CalendarPredictionAndWarning) {
    PowerState state = draining();
    // Three hours after noon gives 3:00 PM in the text, and 44.6 rounds to 45%.
    side.calendarPrediction = CalendarPrediction{"Review", noon() + std::chrono::hours(3), 44.6};
    DisplayState display = build(state);
    EXPECT_EQ(display.calendarPrediction, "~45% at Review (3:00 PM)");
    EXPECT_FALSE(display.calendarWarning);
    // 19.9 sets the warning and 44.6 did not, so the limit lies between the two.
    side.calendarPrediction->predictedPct = 19.9;
    EXPECT_TRUE(build(state).calendarWarning);
    // A prediction that is not a number must drop both the text and the warning, although the
    // event itself is still there.
    side.calendarPrediction->predictedPct = builderNaN;
    display = build(state);
    EXPECT_FALSE(display.calendarPrediction.has_value());
    EXPECT_FALSE(display.calendarWarning);
}

TEST_F(DisplayStateBuilderTest, CarbonTextOnlyWithTheSettingOn) {
    const struct {
        bool on;
        std::optional<double> grams;
        std::optional<std::string> text;
    } cases[] = {
        {true, 0.4, "Today: <1g CO₂"},      {true, 12.6, "Today: 13g CO₂"},
        {true, 1, "Today: 1g CO₂"},         {false, 12.6, std::nullopt},
        {true, std::nullopt, std::nullopt}, {true, builderNaN, std::nullopt},
    };
    for (const auto& c : cases) {
        settings.showCarbonFootprint = c.on;
        side.carbonFootprintGrams = c.grams;
        EXPECT_EQ(build(draining()).carbonFootprintText, c.text);
    }
}

TEST_F(DisplayStateBuilderTest, HabitColourByTheGradesFirstLetter) {
    const struct {
        const char* grade;
        Color colour;
    } cases[] = {
        {"A+", ThemeNSColors::green()}, {"B-", ThemeNSColors::blue()},
        {"C", ThemeNSColors::yellow()}, {"D+", ThemeNSColors::orange()},
        {"F", ThemeNSColors::red()},    {"", ThemeNSColors::red()},
    };
    for (const auto& c : cases) {
        // One factor goes in with each grade, to show that the factors pass through unchanged
        // beside the grade.
        side.habitScore = HabitScoring::Result{c.grade, {{"Charge Depth", "87/100"}}};
        const DisplayState display = build(draining());
        EXPECT_EQ(display.habitScoreColor, c.colour) << c.grade;
        EXPECT_EQ(display.habitScore, c.grade);
        EXPECT_EQ(display.habitScoreFactors.at("Charge Depth"), "87/100");
    }
    // A Mac without a battery has nothing to grade, whatever the history holds.
    PowerState withoutBattery = draining();
    // side still holds the score from the last round of the loop, so the empty result can only
    // come from the missing battery.
    withoutBattery.batteryInstalled = false;
    withoutBattery.phase = PowerPhase::noBattery;
    EXPECT_FALSE(build(withoutBattery).habitScore.has_value());
    EXPECT_TRUE(build(withoutBattery).habitScoreFactors.empty());

    side.habitScore.reset();
    const DisplayState display = build(draining());
    // Without a score the colour is the neutral label colour, not the red of a failing grade.
    EXPECT_EQ(display.habitScoreColor, SystemColors::secondaryLabel());
    EXPECT_FALSE(display.habitScore.has_value());
    EXPECT_TRUE(display.habitScoreFactors.empty());
}

TEST_F(DisplayStateBuilderTest, SeriesOnlyWhenTheHistoryIsPopulated) {
    const PowerMonitor::HistorySnapshot series = twoReadingSeries();
    PowerState state = draining();
    // -8.125 is exact in binary, so it is a true tie at two decimals and shows the rounding away
    // from zero to -8.13.
    state.smoothedWattage = -8.125;

    DisplayState display = build(state, &series);
    EXPECT_EQ(display.sparklineData.values(), series.wattageValues);
    EXPECT_EQ(display.sparklineTimestamps, series.wattageTimestamps);
    EXPECT_EQ(display.componentPowerHistory.at("GPU").values(), std::vector<double>{1.5});
    EXPECT_DOUBLE_EQ(display.smoothedWattage, -8.13);

    // Without a series pointer the history fields stay empty; the data of the previous build is
    // not carried along.
    display = build(state);
    EXPECT_TRUE(display.sparklineData.empty());
    EXPECT_TRUE(display.componentPowerHistory.empty());
    EXPECT_TRUE(display.componentPowerTimestamps.empty());
}

// The in-place refresh the view model publishes through: from whatever state came before, it
// lands on what a fresh build gives and says whether anything changed; the same reading again
// changes nothing, a number that is not a number included.
TEST_F(DisplayStateBuilderTest, RefreshLandsOnWhatABuildGivesAndReportsOnlyChanges) {
    const PowerMonitor::HistorySnapshot series = twoReadingSeries();
    PowerState state = draining();
    const PowerMonitor::HistorySnapshot* shown = nullptr;
    // The steps build on each other: every lambda changes the same state, side and shown by
    // reference, so their order matters. The NaN temperature from the third step stays in place
    // until the last one resets state. std::function is needed because each lambda has its own
    // type.
    const std::function<void()> steps[] = {
        [] {},
        [&] { state.smoothedWattage = -9.4; },
        [&] { state.temperature_C = builderNaN; },
        [&] {
            state.diagnostics = BatteryDiagnostics{};
            state.diagnostics->designCycleCount = 1000;
            state.diagnostics->dailyMinSoc = 20;
            state.diagnostics->dailyMaxSoc = 80;
        },
        [&] { side.usbDevices.resize(2); },
        [&] { side.habitScore = HabitScoring::Result{"B", {{"Charge Depth", "87/100"}}}; },
        [&] { shown = &series; },
        [&] {
            // The phase and the history change in one step, so a single refresh has to handle the
            // new phase and clear the series filled in the step before.
            state.phase = PowerPhase::noBattery;
            shown = nullptr;
        },
        [&] {
            // Back to the starting values: the refresh must also remove what earlier steps added,
            // such as the USB devices, the habit score and the diagnostics texts.
            side = {};
            state = draining();
        },
    };
    // display lives through all steps and is changed only by refresh(), so anything a refresh
    // forgets to update stays behind and shows up in the comparison.
    DisplayState display = DisplayState::loading();
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(step);
        steps[step]();
        // Built anew after each step, because the series pointer is copied from shown at this
        // point.
        const DisplayStateBuilder::Inputs inputs{
            .state = state, .series = shown, .settings = settings, .side = side, .now = noon(), .systemMaxCapacityPercent = std::nullopt};
        DisplayState expected = DisplayStateBuilder::build(inputs);
        // refresh() must leave these four fields as they are, so the expected state takes them
        // from display. Otherwise the values of a new build would count as differences.
        expected.componentPowerAvg_W = display.componentPowerAvg_W;
        expected.systemConsumption_W = display.systemConsumption_W;
        expected.sessionEnergy_Wh = display.sessionEnergy_Wh;
        expected.lifetimeEnergy_Wh = display.lifetimeEnergy_Wh;
        // Worked out before the refresh, which changes display; afterwards the two are equal and
        // there would be nothing left to compare.
        const bool differed = !(display == expected);
        EXPECT_EQ(DisplayStateBuilder::refresh(display, inputs), differed);
        EXPECT_EQ(display, expected);
        // A second run with the same inputs must report no change. In the steps with a NaN
        // temperature this fails if a NaN is compared with itself, since NaN is never equal to
        // NaN.
        EXPECT_FALSE(DisplayStateBuilder::refresh(display, inputs));
    }
}

}  // namespace
}  // namespace pelmox
