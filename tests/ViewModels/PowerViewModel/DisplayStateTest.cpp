/*
 * Pins down how DisplayState behaves as a value: the shared loading constant, equality, the
 * storing of NaN and the independence of copies. Most checks start from reading(), which builds an
 * equal, fully populated state on each call, so a single mutation is the sole difference between
 * two states. The equality and copy tests run tables of Change entries, applying each to a new
 * copy. The NaN test instead builds one state twice from the same inputs and checks what was
 * stored.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "Models/UUID.h"
#include "Platform/Values/Color.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

// NaN is unequal even to itself, so a field that held it unchanged would make a state differ from
// its own copy.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Unlike NaN, infinity equals itself, so it can be stored as it is without upsetting comparison.
constexpr double inf = std::numeric_limits<double>::infinity();

// Counts from a fixed instant rather than the clock, so that separate calls to reading() give
// equal timestamps. Negative offsets lie earlier: at(-60) is a minute before at(0).
WallTime at(int second) {
    return WallTime{std::chrono::seconds{1'700'000'000 + second}};
}

// One state as the view model makes it from a reading, with every field set.
DisplayState reading() {
    // The inner braces fill the constants part by designated initialisers, which C++ requires in
    // declaration order. The variable fields are assigned one by one afterwards.
    DisplayState state{{
        .wattageText = "+12.4W",
        .wattageColor = ThemeNSColors::green(),
        .batteryPercent = "80%",
        .batteryFraction = 0.8,
        .healthPercent = "93%",
        .cycleCountText = "142 cycles",
        .temperatureText = "31°C",
        .timeRemaining = "1:20",
        .adapterInfo = "96W",
        .phaseLabel = std::string(label(PowerPhase::charging)),
        .phase = PowerPhase::charging,
        .sparklineData = {10.5, 12.0, 12.4},
        .sparklineTimestamps = {at(0), at(30), at(60)},
        .systemPowerInData = {30, 31},
        .systemPowerInTimestamps = {at(30), at(60)},
        .systemLoadData = {18, 19},
        .systemLoadTimestamps = {at(30), at(60)},
        .calculatedTimeRemaining = "1h 20m",
        .endTimeText = "3:40 PM",
        .connectionTypeText = "MagSafe 3",
        .connectionType = ConnectionType::magsafe3,
    }};
    // Values go by position. The third is gpuWatts, 1.3, and the final flag is
    // cpuAndMemoryAvailable; the equality test changes both, so they must differ from 1.4 and
    // false here.
    state.componentPower = ComponentPower{0.4, 2.1, 1.3, 0, 0.6, true};
    // One rail is absent while the others have values. pdBrightnessWatts has to be among those
    // present, or resetting it in the equality test would change nothing.
    state.systemPowerRails = SystemPowerRails{19.0, 12.4, 31.0, std::nullopt, 2.5, 1.1};
    BatteryDiagnostics diagnostics;
    diagnostics.dailyMinSoc = 41;
    diagnostics.dailyMaxSoc = 80;
    state.diagnostics = diagnostics;
    state.thermalStateText = "Fair";
    state.thermalStateColor = ThemeNSColors::yellow();
    state.cycleProgress = 0.142;
    state.designCycleCount = 1000;
    state.wallPowerText = "33.5W";
    state.dailySocRangeText = "41–80%";
    state.dailySocRangeColor = ThemeNSColors::blue();
    // The device lists and the session list need at least one element each, because the change
    // tables below index element 0 directly.
    USBDevice usb;
    usb.id = "0x01100000";
    usb.name = "USB Hub";
    state.usbDevices = {usb};
    WirelessDevice mouse;
    mouse.id = "mouse";
    mouse.name = "Mouse";
    mouse.batteryLevel = 60;
    state.wirelessDevices = {mouse};
    SessionRecord session;
    // A fixed identifier keeps two reading() calls equal; one generated on each call would break
    // every comparison with a second reading.
    session.id = UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").value();
    session.startTime = at(-3600);
    session.endTime = at(-60);
    session.startPct = 35;
    session.endPct = 80;
    state.sessions = {session};
    state.habitScore = "B+";
    state.habitScoreColor = ThemeNSColors::green();
    // The "Heat" key must exist here: one table overwrites its text and another erases it, and
    // erasing a missing key would leave the state equal.
    state.habitScoreFactors = {{"Charge Depth", "87/100"}, {"Heat", "92/100"}};
    state.habitScoreHistory = {HabitGradeSnapshot{at(-86'400), "B", {{"Heat", "90/100"}}}};
    // Each series has as many values as its entry in componentPowerTimestamps has times, under the
    // same key.
    state.componentPowerHistory = {{"GPU", {1.2, 1.3}}, {"PCPU", {2.0, 2.1}}};
    state.componentPowerTimestamps = {{"GPU", {at(30), at(60)}}, {"PCPU", {at(30), at(60)}}};
    state.componentPowerAvg_W = 0.0;  // present although zero
    state.systemConsumption_W = 19.0;
    state.sessionEnergy_Wh = 4.5;
    state.smoothedWattage = 12.4;
    state.batteryPercentageRaw = 80.4;
    state.currentDisplayPercent = 80;
    state.temperatureCelsius = 31.2;
    return state;
}

// A row of a table-driven test. The function must really alter the state that reading() returns,
// since the tests expect the result to be unequal to it.
struct Change {
    const char* name;
    std::function<void(DisplayState&)> apply;
};

TEST(DisplayStateTest, LoadingIsOneConstantOfPlaceholdersAndDefaults) {
    const DisplayState& loading = DisplayState::loading();
    // Compares addresses, so returning an equal but newly made state on each call would fail.
    EXPECT_EQ(&loading, &DisplayState::loading());
    EXPECT_EQ(loading, DisplayState::loading());

    EXPECT_EQ(loading.wattageText, "--W");
    EXPECT_EQ(loading.wattageColor, SystemColors::secondaryLabel());
    EXPECT_EQ(loading.batteryPercent, "--%");
    EXPECT_EQ(loading.healthPercent, "--%");
    EXPECT_EQ(loading.cycleCountText, "-- cycles");
    EXPECT_EQ(loading.temperatureText, "--\u00B0C");
    EXPECT_EQ(loading.phaseLabel, "Loading\xE2\x80\xA6");
    EXPECT_EQ(loading.phase, PowerPhase::draining);
    EXPECT_EQ(loading.thermalStateText, "Nominal");
    EXPECT_EQ(loading.thermalStateColor, ThemeNSColors::green());
    EXPECT_EQ(loading.habitScoreColor, SystemColors::secondaryLabel());

    // Every variable of the loading state is at the default a fresh state gets.
    const DisplayState fresh{static_cast<const DisplayStateConstants&>(loading)};
    EXPECT_EQ(fresh, loading);

    EXPECT_NE(reading(), loading);
    // The loading state's phase is already draining, so the label text alone tells a real draining
    // state from it.
    DisplayState drained{static_cast<const DisplayStateConstants&>(loading)};
    drained.phaseLabel = std::string(label(PowerPhase::draining));
    EXPECT_NE(drained, loading);
}

TEST(DisplayStateTest, ASingleFieldDifferenceMakesStatesUnequal) {
    const DisplayState base = reading();
    // Stops the test if two readings already differ, because the inequalities below would then
    // prove nothing about the single change.
    ASSERT_EQ(base, reading());
    const Change changes[] = {
        {"text", [](DisplayState& s) { s.wattageText = "+12.5W"; }},
        {"optional text absent", [](DisplayState& s) { s.timeRemaining.reset(); }},
        {"colour", [](DisplayState& s) { s.wattageColor = ThemeNSColors::orange(); }},
        {"colour's dark variant only",
         [](DisplayState& s) {
             // Keeps the name and the light variant and replaces only the dark one, so a
             // comparison by name or light variant alone would be caught. The new colour is
             // complete before the assignment overwrites what c refers to.
             const Color& c = s.thermalStateColor;
             s.thermalStateColor = Color(c.name(), c.light(), RGBAColor{0, 0, 0, 1});
         }},
        {"optional colour absent", [](DisplayState& s) { s.dailySocRangeColor.reset(); }},
        {"constant number", [](DisplayState& s) { s.batteryFraction = 0.81; }},
        {"variable number", [](DisplayState& s) { s.smoothedWattage = 12.5; }},
        {"integer", [](DisplayState& s) { s.currentDisplayPercent = 81; }},
        {"optional integer absent", [](DisplayState& s) { s.designCycleCount.reset(); }},
        {"optional number zero against absent",
         [](DisplayState& s) { s.componentPowerAvg_W.reset(); }},
        {"optional number value", [](DisplayState& s) { s.cycleProgress = 0.143; }},
        {"flag", [](DisplayState& s) { s.calendarWarning = true; }},
        {"phase", [](DisplayState& s) { s.phase = PowerPhase::trickleCharge; }},
        {"connection type", [](DisplayState& s) { s.connectionType = ConnectionType::usbCPD; }},
        {"last list element",
         [](DisplayState& s) {
             // The first two values stay the same and only 12.4 becomes 12.5, so the comparison
             // has to reach the end of the list.
             s.sparklineData = {10.5, 12.0, 12.5};
         }},
        {"list one longer", [](DisplayState& s) { s.systemLoadData.push_back(19); }},
        {"timestamp", [](DisplayState& s) { s.sparklineTimestamps[1] = at(31); }},
        {"map entry series",
         [](DisplayState& s) {
             // The key and the length stay the same; only the second value moves, from 1.3 to 1.4.
             s.componentPowerHistory["GPU"] = {1.2, 1.4};
         }},
        {"map extra key", [](DisplayState& s) { s.componentPowerHistory["ANE"] = {}; }},
        {"map timestamps", [](DisplayState& s) { s.componentPowerTimestamps["PCPU"].pop_back(); }},
        {"map text value", [](DisplayState& s) { s.habitScoreFactors["Heat"] = "91/100"; }},
        {"component power field", [](DisplayState& s) { s.componentPower->gpuWatts = 1.4; }},
        {"component power flag",
         [](DisplayState& s) { s.componentPower->cpuAndMemoryAvailable = false; }},
        {"rail absent", [](DisplayState& s) { s.systemPowerRails->pdBrightnessWatts.reset(); }},
        {"diagnostics field", [](DisplayState& s) { s.diagnostics->dailyMaxSoc = 81; }},
        {"USB device field", [](DisplayState& s) { s.usbDevices[0].name = "USB3 Hub"; }},
        {"wireless device battery",
         [](DisplayState& s) { s.wirelessDevices[0].batteryLevel = 59; }},
        {"session field", [](DisplayState& s) { s.sessions[0].endPct = 81; }},
        {"habit grade factor",
         [](DisplayState& s) { s.habitScoreHistory[0].factors["Heat"] = "89/100"; }},
        {"infinity sign", [](DisplayState& s) { s.temperatureCelsius = -inf; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A new copy for each row keeps changes from piling up, so a field that equality ignores
        // cannot hide behind an earlier change.
        DisplayState changed = base;
        change.apply(changed);
        // Calls == itself, in both orders, so a one-sided comparison is noticed too.
        EXPECT_FALSE(changed == base);
        EXPECT_FALSE(base == changed);
        EXPECT_TRUE(changed == changed);
    }
}

TEST(DisplayStateTest, NaNIsStoredAsZeroOrAbsentSoEqualReadingsCompareEqual) {
    // Holds plain vectors, so inserting from it makes the NaN pass through the conversion to
    // DisplaySeries inside a map entry.
    const std::map<std::string, std::vector<double>> plainSeries{{"DRAM", {nan, 0.6}}};
    const auto withNaN = [&] {
        // Copies only the constants part of the reading. The state built from it has default
        // variable fields, so componentPowerHistory holds only what is added below.
        DisplayStateConstants constants = reading();
        constants.batteryFraction = nan;
        constants.sparklineData = std::vector<double>{1, nan, 3};
        DisplayState state{constants};
        state.smoothedWattage = nan;
        state.cycleProgress = nan;
        // This optional has a value, and that value is NaN; it must end up absent just like a NaN
        // assigned directly.
        state.lifetimeEnergy_Wh = std::optional<double>(nan);
        state.systemConsumption_W = inf;
        state.systemLoadData.push_back(nan);
        state.componentPowerHistory["GPU"] = std::vector<double>{nan, 2};
        state.componentPowerHistory.insert(plainSeries.begin(), plainSeries.end());
        return state;
    };
    const DisplayState state = withNaN();
    EXPECT_EQ(state, state);
    // The second state is built from scratch, so equality cannot come from comparing an object
    // with itself.
    EXPECT_EQ(state, withNaN());

    struct Expectation {
        const char* name;
        bool holds;
    };
    // Reading the fields into standard types also checks the way out of the display types, not
    // just the way in.
    const std::optional<double> lifetime = state.lifetimeEnergy_Wh;
    const std::vector<double>& load = state.systemLoadData;
    // The conditions are evaluated while the table is built. In the last row 1 + 0 + 3 gives 4,
    // whereas a NaN left in the series would make the whole sum NaN.
    const Expectation expectations[] = {
        {"constant number is 0", state.batteryFraction == 0.0},
        {"variable number is 0", state.smoothedWattage == 0.0},
        {"optional number is absent", !state.cycleProgress.has_value()},
        {"optional from std::optional is absent", !lifetime.has_value()},
        {"infinity kept", state.systemConsumption_W.value_or(0) == inf},
        {"constant list element is 0", state.sparklineData == DisplaySeries{1, 0, 3}},
        {"appended element is 0", load == std::vector<double>{18, 19, 0}},
        {"map series element is 0", state.componentPowerHistory.at("GPU") == DisplaySeries{0, 2}},
        {"map from plain series", state.componentPowerHistory.at("DRAM") == DisplaySeries{0, 0.6}},
        {"series sums like a vector",
         std::accumulate(state.sparklineData.begin(), state.sparklineData.end(), 0.0) == 4.0},
    };
    for (const Expectation& expectation : expectations) {
        SCOPED_TRACE(expectation.name);
        EXPECT_TRUE(expectation.holds);
    }
}

TEST(DisplayStateTest, ChangingACopyLeavesTheOriginal) {
    const Change changes[] = {
        {"text", [](DisplayState& s) { s.phaseLabel = "Full"; }},
        {"colour", [](DisplayState& s) { s.habitScoreColor = ThemeNSColors::red(); }},
        {"list", [](DisplayState& s) { s.sparklineData.push_back(13); }},
        {"timestamps", [](DisplayState& s) { s.sparklineTimestamps.clear(); }},
        {"map series", [](DisplayState& s) { s.componentPowerHistory["GPU"].push_back(1.5); }},
        {"map of texts", [](DisplayState& s) { s.habitScoreFactors.erase("Heat"); }},
        {"optional", [](DisplayState& s) { s.adapterInfo = "140W"; }},
        {"nested record", [](DisplayState& s) { s.diagnostics->dailyMinSoc = 20; }},
        {"device list", [](DisplayState& s) { s.usbDevices[0].name = "Dock"; }},
        {"nested map", [](DisplayState& s) { s.habitScoreHistory[0].factors.clear(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Rebuilt for each row, so a change leaking into one original cannot affect the next row.
        const DisplayState original = reading();
        DisplayState copy = original;
        change.apply(copy);
        // Starts from another state so that assignment has to replace existing contents, a
        // different path from the copy construction above.
        DisplayState assigned = DisplayState::loading();
        assigned = original;
        change.apply(assigned);
        // Proves the change took effect; otherwise the final check would pass without testing
        // anything.
        ASSERT_NE(copy, original);
        ASSERT_NE(assigned, original);
        // Compares with a newly built reading, since another copy of original could share the very
        // storage under test.
        EXPECT_EQ(original, reading());
    }

    // Repeats the check on the shared constant, where a leaked change would show up for every
    // later caller of loading().
    DisplayState fromLoading = DisplayState::loading();
    fromLoading.phaseLabel = "Full";
    fromLoading.sparklineData.push_back(13);
    fromLoading.componentPowerHistory["GPU"] = {1.5};
    EXPECT_EQ(DisplayState::loading().phaseLabel, "Loading\xE2\x80\xA6");
    EXPECT_TRUE(DisplayState::loading().sparklineData.empty());
    EXPECT_TRUE(DisplayState::loading().componentPowerHistory.empty());
}

}  // namespace
}  // namespace pelmox
