/*
 * Checks the data derived once for an energy chart: who is charted, in what order, over which time
 * range and on what time axis. build() ranks consumers by energy and sorts their points, then sets
 * the largest value, the range, the gap threshold and the axis. derived() puts a cache in front of
 * it, and a shared build counter shows whether a call was answered from that cache.
 */
#include <gtest/gtest.h>

#include "Models/History/UnixTime.h"
#include "Support/ChartSamples.h"
#include "Support/EnergySamples.h"
#include "ViewModels/Charts/Energy/ProcessEnergyDerived.h"

namespace pelmox {
namespace {

using test::chartDate;
using test::energyPoints;
using test::energySummary;

// Five consumers over ten minutes; "e" has the least energy and drops out of the top four.
EnergySeries fiveConsumers() {
    // Integrated energies are b 0.5, c 0.483, d 0.333, a 0.167 and e 0.083 Wh. The close values of
    // b and c make the ranking sensitive to how b's unordered points are integrated.
    return {
        {"a", energyPoints({{0, 1}, {300, 1}, {600, 1}})},
        // Out of order: integrated as given, so only 0…300 s counts (the next pair goes back).
        {"b", energyPoints({{600, 6}, {0, 5}, {300, 7}})},
        {"c", energyPoints({{0, 2.9}, {300, 2.9}, {600, 2.9}})},
        {"d", energyPoints({{0, 2}, {300, 2}, {600, 2}})},
        {"e", energyPoints({{0, 0.5}, {300, 0.5}, {600, 0.5}})},
        {"lonely", energyPoints({{-50, 99}})},  // one point: widens the range only
    };
}

TEST(ProcessEnergyDerivedTest, TopFourByEnergyWithSortedSeries) {
    const auto derived = ProcessEnergyDerived::build(fiveConsumers(), {}, true, chartDate(0));
    EXPECT_EQ(derived.sortedNames, (std::vector<std::string>{"b", "c", "d", "a"}));
    ASSERT_EQ(derived.sortedEntries.size(), 4u);
    EXPECT_EQ(derived.sortedEntries[0].name, "b");
    // The one pair that counts averages (5 + 7) / 2 = 6 W over 300 s, which is 0.5 Wh.
    EXPECT_NEAR(derived.sortedEntries[0].energyWh, 6 * 300 / 3600.0, 1e-9);
    ASSERT_EQ(derived.sortedSeries.size(), 4u);
    // The points are put in time order for drawing, although the energy was summed in the order
    // given.
    EXPECT_EQ(derived.sortedSeries[0], energyPoints({{0, 5}, {300, 7}, {600, 6}}));
    // The largest stored value of the charted series; the lonely point does not count.
    EXPECT_EQ(derived.maxValue, 7);
    // The range covers every consumer's stamps, even those of one that is not charted, so the span
    // is 600 + 50 = 650 s.
    EXPECT_EQ(derived.timeMin, chartDate(-50));
    EXPECT_EQ(derived.timeMax, chartDate(600));
    EXPECT_EQ(derived.timeSpan(), 650);
    EXPECT_EQ(derived.gapThreshold, 180);
}

TEST(ProcessEnergyDerivedTest, SummariesDecideWhoIsChartedAndWithWhatEnergy) {
    // "e" ranks last by integration but first by its summary, and consumers without a summary are
    // dropped.
    const EnergySummaries summaries{{"e", energySummary(10)}, {"a", energySummary(2)}};
    const auto derived = ProcessEnergyDerived::build(fiveConsumers(), summaries, true, chartDate(0));
    EXPECT_EQ(derived.sortedNames, (std::vector<std::string>{"e", "a"}));
    // Taken from the charted series alone: a's 1 W counts, b's 7 W does not.
    EXPECT_EQ(derived.maxValue, 1);
}

TEST(ProcessEnergyDerivedTest, EmptyDataGivesAnEmptyChartAtNow) {
    const WallTime now = chartDate(1234);
    const auto derived = ProcessEnergyDerived::build({}, {}, true, now);
    EXPECT_TRUE(derived.sortedEntries.empty());
    EXPECT_TRUE(derived.sortedNames.empty());
    EXPECT_TRUE(derived.sortedSeries.empty());
    // The floor of the scale, which keeps a division by the largest value defined.
    EXPECT_EQ(derived.maxValue, 0.01);
    EXPECT_EQ(derived.timeMin, now);
    EXPECT_EQ(derived.timeMax, now);
    EXPECT_EQ(derived.gapThreshold, 180);
    // The range has no length, yet the axis span is 1, so positions can still be divided by it.
    EXPECT_EQ(derived.chartTimeAxis.span, 1);
    // Tiny values still give a scale.
    const auto tiny = ProcessEnergyDerived::build({{"a", energyPoints({{0, 0.001}, {60, 0.002}})}},
                                                  {}, true, now);
    EXPECT_EQ(tiny.maxValue, 0.01);
}

TEST(ProcessEnergyDerivedTest, GapThresholdFollowsTheWholeSpan) {
    const struct {
        double span;
        double threshold;
    } cases[] = {{3600, 180}, {3601, 600}, {86400, 600}, {86401, 1800}, {172800, 1800}, {172801, 3600}};
    for (const auto& row : cases) {
        const EnergySeries data{{"a", energyPoints({{0, 1}, {row.span, 1}})}};
        EXPECT_EQ(ProcessEnergyDerived::build(data, {}, true, chartDate(0)).gapThreshold,
                  row.threshold)
            << row.span;
    }
}

// The axis is built from every stamp, thinned to one a second; hiding idle time collapses gaps
// longer than the threshold to the typical interval.
TEST(ProcessEnergyDerivedTest, AxisCollapsesIdleGapsOnlyWhenIdleTimeIsHidden) {
    // The stamps at 60.5 and 1380.2 s follow another by less than a second, so they are thinned
    // away and the axis ends at 1380 s.
    EnergySeries data{
        {"a", energyPoints({{0, 1}, {60, 1}, {120, 1}, {1320, 1}, {1380, 1}})},
        {"b", energyPoints({{60.5, 1}, {1380.2, 1}})},
    };
    const auto shown = ProcessEnergyDerived::build(data, {}, true, chartDate(0));
    EXPECT_FALSE(shown.chartTimeAxis.collapseIdle);
    EXPECT_EQ(shown.chartTimeAxis.span, 1380);
    const auto hidden = ProcessEnergyDerived::build(data, {}, false, chartDate(0));
    // The span is under an hour, so the threshold is 180 s, and only the 1200 s step from 120 to
    // 1320 s exceeds it.
    ASSERT_EQ(hidden.chartTimeAxis.gaps.size(), 1u);
    EXPECT_EQ(hidden.chartTimeAxis.stub, 60);
    // The gap shrinks from 1200 to 60 s, which leaves 240 s of axis.
    EXPECT_EQ(hidden.chartTimeAxis.span, 1380 - (1200 - 60));
    EXPECT_EQ(hidden.chartTimeAxis.gaps[0].start, referenceDateSeconds(chartDate(120)));
}

TEST(ProcessEnergyDerivedTest, MemoKeyCoversTheContentTheScaleAndTheSetting) {
    auto data = fiveConsumers();
    const auto first = ProcessEnergyDerived::derived(data, {}, HistoryTimeScale::oneHour, true, chartDate(0));
    // The counter is shared by the whole process, so later checks compare against this value and
    // not against zero.
    const auto builds = ProcessEnergyDerived::builds();
    // "Now" differs by 5 s and the cached result still comes back: the time is not part of the
    // key.
    EXPECT_EQ(ProcessEnergyDerived::derived(data, {}, HistoryTimeScale::oneHour, true, chartDate(5)), first);
    EXPECT_EQ(ProcessEnergyDerived::builds(), builds);

    // "b" is stored out of order, so index 2 is the point at 300 s. Count, first and last stamps
    // stay the same, and a key built from those alone would miss the change.
    data["b"][2].second = 70;  // a middle point only
    const auto changed = ProcessEnergyDerived::derived(data, {}, HistoryTimeScale::oneHour, true, chartDate(0));
    EXPECT_EQ(changed->maxValue, 70);
    ProcessEnergyDerived::derived(data, {}, HistoryTimeScale::today, true, chartDate(0));
    ProcessEnergyDerived::derived(data, {}, HistoryTimeScale::today, false, chartDate(0));
    // One build each for the changed value, the new time scale and the idle setting.
    EXPECT_EQ(ProcessEnergyDerived::builds(), builds + 3);
}

}  // namespace
}  // namespace pelmox
