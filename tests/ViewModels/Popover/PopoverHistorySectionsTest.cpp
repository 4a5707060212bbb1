/*
 * Checks what the popover's history sections hand to their charts and what they show when there is
 * little to chart. Small builders make samples and a reading; the tests pass them to
 * PopoverHistorySections and compare the resulting inputs field by field. One test goes further
 * and feeds such inputs to the strip and the breakdown, to see the row labels that come out. The
 * last two cover the choice of content and the lookup by window.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"
#include "ViewModels/Popover/PopoverHistorySections.h"

namespace pelmox {
namespace {

using Sections = PopoverHistorySections;
using Content = PopoverHistorySections::SystemPowerContent;

// The time is an offset from the clock's zero point, with fractions of a second cut off by the
// cast. The other arguments are fixed, so samples differ in time alone.
PowerSample sampleAt(double seconds) {
    return PowerSample(WallTime{} + std::chrono::seconds(static_cast<long>(seconds)), -8, 80, 1, 2,
                       0.5, 0, 0.3, 9, std::nullopt, std::nullopt, 0, false, false, 30);
}

// Samples lie ten seconds apart, oldest first: a count of 3 gives 0, 10 and 20 seconds. A count of
// 0 gives an empty list.
PowerSampleList samples(int count) {
    std::vector<PowerSample> list;
    for (int index = 0; index < count; ++index) list.push_back(sampleAt(index * 10.0));
    return PowerSampleList(list);
}

// Current and voltage are filled in for either flag, so a test that finds them missing has seen
// the flag at work.
PowerState busReading(bool externalConnected) {
    PowerState state;
    state.externalConnected = externalConnected;
    state.adapterWatts = 96;
    state.systemCurrentIn_mA = 2100;
    state.systemVoltageIn_mV = 20000;
    return state;
}

TEST(PopoverHistorySectionsTest, ThePowerFlowChartGetsTheBusOnlyOnExternalPower) {
    const auto plugged = Sections::powerFlowInputs(samples(3), busReading(true), ColorBlindMode::off,
                                                   MacModel::unknown, std::nullopt);
    EXPECT_EQ(plugged.samples.size(), 3u);
    EXPECT_EQ(plugged.adapterMaxW, 96.0);
    EXPECT_EQ(plugged.systemCurrentMa, 2100);
    EXPECT_EQ(plugged.systemVoltageMv, 20000);
    EXPECT_TRUE(plugged.compact);

    // The same reading on battery: the figures are there, the chart gets none of them.
    const auto onBattery = Sections::powerFlowInputs(samples(3), busReading(false), ColorBlindMode::off,
                                                     MacModel::unknown, std::nullopt);
    EXPECT_EQ(onBattery.systemCurrentMa, std::nullopt);
    EXPECT_EQ(onBattery.systemVoltageMv, std::nullopt);
    // The adapter's rating is kept on battery; current and voltage are what is withheld.
    EXPECT_EQ(onBattery.adapterMaxW, 96.0);

    // Before the first reading the chart is still built, bounded by nothing but the Mac.
    const auto none = Sections::powerFlowInputs({}, std::nullopt, ColorBlindMode::off,
                                                MacModel::unknown, std::nullopt);
    EXPECT_TRUE(none.samples.empty());
    EXPECT_EQ(none.adapterMaxW, std::nullopt);
    EXPECT_EQ(none.systemCurrentMa, std::nullopt);
    EXPECT_EQ(none.deviceMaxLoadW, maxLoadW(MacModel::unknown));
}

TEST(PopoverHistorySectionsTest, TheComponentChartGetsTheDisplayStateFigures) {
    DisplayState display = DisplayState::loading();
    display.componentPowerAvg_W = 7.5;
    display.sessionEnergy_Wh = 3.25;
    display.lifetimeEnergy_Wh = 410.0;
    SystemPowerRails rails;
    rails.systemTotalWatts = 11;
    display.systemPowerRails = rails;
    const std::map<std::string, ForecastReadout> forecast{{"gpu", ForecastReadout{}}};
    const auto inputs = Sections::componentPowerInputs(samples(2), display, false, forecast);
    EXPECT_EQ(inputs.samples.size(), 2u);
    EXPECT_EQ(inputs.averageWatts, 7.5);
    EXPECT_EQ(inputs.sessionEnergy_Wh, 3.25);
    EXPECT_EQ(inputs.lifetimeEnergy_Wh, 410.0);
    EXPECT_EQ(inputs.systemPowerRails, rails);
    EXPECT_EQ(inputs.batteryIsCharging, false);
    EXPECT_TRUE(inputs.compact);
    ASSERT_TRUE(inputs.forecast);
    EXPECT_EQ(inputs.forecast->size(), 1u);
}

// System Power as the popover (and the dashboard's stand-in) shows it: a Mac without a battery
// has no battery readout, whatever its battery rail reads.
TEST(PopoverHistorySectionsTest, AMacWithoutABatteryHasNoBatteryReadoutInSystemPower) {
    // Each case lists the labels expected from two separate views of the same display state. The
    // arrow in the strip's label points up while charging.
    struct Case {
        PowerPhase phase;
        std::vector<std::string> strip;      // the chart's DC IN / BATT row
        std::vector<std::string> breakdown;  // the live breakdown's flow rows
    };
    const Case cases[] = {
        {PowerPhase::charging, {"DC IN", "BATT \u2191"}, {"DC In", "Battery (charging)"}},
        {PowerPhase::noBattery, {"DC IN"}, {"DC In"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.phase)));
        DisplayState display = DisplayState::loading();
        display.phase = c.phase;
        // The battery rail reads 0.0 in both cases, so the phase is what makes the battery row
        // appear or not. Charging keeps its row even at zero watts.
        display.systemPowerRails = SystemPowerRails{.systemTotalWatts = 9.0, .batteryWatts = 0.0, .dcInWatts = 9.6};
        std::vector<std::string> strip;
        // The third argument, batteryIsCharging, is true for noBattery as well: the flag does not
        // bring the readout back.
        for (const auto& item : ComponentPowerStrip::directionalRow(Sections::componentPowerInputs(samples(2), display, true, {}))) {
            strip.push_back(item.label);
        }
        EXPECT_EQ(strip, c.strip);
        std::vector<std::string> breakdown;
        // Calls the free function componentPowerInputs, not the member of PopoverHistorySections
        // used for the strip, so both ways of building the inputs are covered.
        for (const auto& row : ComponentPowerBreakdown(componentPowerInputs(display, true)).flowRows()) {
            breakdown.push_back(row.label);
        }
        EXPECT_EQ(breakdown, c.breakdown);
    }
}

TEST(PopoverHistorySectionsTest, TheComponentNoteFollowsTheLiveReading) {
    // Default values count as validated; one flag turned off is enough to change the note, and an
    // empty optional has a text of its own.
    ComponentPower validated;
    ComponentPower withoutCpu;
    withoutCpu.cpuAndMemoryAvailable = false;
    EXPECT_EQ(Sections::componentQualityNote(std::nullopt), "Component data unavailable");
    EXPECT_EQ(Sections::componentQualityNote(validated), "Validated component rails");
    EXPECT_EQ(Sections::componentQualityNote(withoutCpu), "CPU/RAM unavailable");
}

TEST(PopoverHistorySectionsTest, SystemPowerShowsTheNoticeTheChartOrTheBreakdown) {
    using enum HistoryTimeScale;
    // The rule behind the table: seven or thirty days without a day of history give the notice,
    // even with 50 samples. Otherwise two samples are enough for the chart, and one or none falls
    // back to the breakdown. Short windows ignore the missing day, as today with 2 samples shows.
    struct Case {
        HistoryTimeScale scale;
        bool dayOfHistory;
        std::size_t samples;
        Content content;
    };
    const Case cases[] = {
        {sevenDays, false, 50, Content::notice},   {thirtyDays, false, 50, Content::notice},
        {sevenDays, true, 50, Content::chart},     {today, false, 2, Content::chart},
        {tenMinutes, false, 1, Content::breakdown}, {oneHour, true, 0, Content::breakdown},
        {thirtyDays, true, 1, Content::breakdown}, {twelveHours, false, 2, Content::chart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.scale)) + " " + std::to_string(c.samples));
        EXPECT_EQ(Sections::systemPowerContent(c.scale, c.dayOfHistory, c.samples), c.content);
    }
}

TEST(PopoverHistorySectionsTest, AWindowWithoutAnEntryHasNoSamplesAndNoCoverage) {
    // One window is filled in, so the lookups for today find nothing: that gives an empty list for
    // samples and an empty optional for coverage.
    PowerHistoryCache cache{{HistoryTimeScale::oneHour, samples(4)}};
    std::map<HistoryTimeScale, HistoricalCoverageSummary> coverage{
        {HistoryTimeScale::oneHour, HistoricalCoverageSummary{60, 0, 0, 0, 0}}};
    EXPECT_EQ(Sections::samples(cache, HistoryTimeScale::oneHour).size(), 4u);
    EXPECT_TRUE(Sections::samples(cache, HistoryTimeScale::today).empty());
    EXPECT_TRUE(Sections::coverage(coverage, HistoryTimeScale::oneHour));
    EXPECT_EQ(Sections::coverage(coverage, HistoryTimeScale::today), std::nullopt);
}

}  // namespace
}  // namespace pelmox
