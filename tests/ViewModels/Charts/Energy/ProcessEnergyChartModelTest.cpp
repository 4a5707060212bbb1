/*
 * Checks the text and geometry that an energy line chart derives from its inputs: axis labels, the
 * readout under the pointer, captions and the spoken summary. Most tests build a model from sample
 * consumers, a flag for showing idle time and a fixed "now", then query it. The caption is a
 * static function of the summaries alone. When no consumer has two points, the same queries answer
 * from a fixed scale and a window that ends at "now".
 */
#include <gtest/gtest.h>

#include "Support/ChartSamples.h"
#include "Support/EnergySamples.h"
#include "Support/ScopedTimeZone.h"
#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

namespace pelmox {
namespace {

using test::chartDate;
using test::energyPoints;
using test::energySummary;
using test::threeConsumers;
using Anchor = ProcessEnergyChartModel::LabelAnchor;
using Quality = HistoricalValueQuality;


// Clock texts depend on the local time zone. Fixing it to UTC makes chartDate(0) read as 12:00 AM
// on every machine.
class ProcessEnergyChartModelTest : public ::testing::Test {
  protected:
    // Held as a member so that the zone stays set for the whole test body; each test gets a
    // fixture of its own.
    test::ScopedTimeZone utc{"UTC"};
};

// 3 W at most: scale top 4 W; a 3 W point lies a quarter of the height from the top.
TEST_F(ProcessEnergyChartModelTest, ValueScaleAndLabels) {
    const ProcessEnergyChartModel model(threeConsumers(), true, chartDate(0));
    EXPECT_EQ(model.yAxisMax(), 4);
    EXPECT_EQ(model.yFor(3, 160), 40);
    // Heights count down from the top of a 160-point plot, one label per watt: 1 W of 4 lies at
    // 160 * (1 - 1/4) = 120.
    const std::vector<ProcessEnergyChartModel::ValueLabel> expected{
        {"0W", 160}, {"1W", 120}, {"2W", 80}, {"3W", 40}, {"4W", 0}};
    EXPECT_EQ(model.valueLabels(), expected);
}

TEST_F(ProcessEnergyChartModelTest, FiveTimeLabelsAlongTheAxis) {
    const ProcessEnergyChartModel model(threeConsumers(), true, chartDate(0));
    // Texts name the quarter points of the 600 s span, cut to the minute: 150 s is 12:02 and 450 s
    // is 12:07. The second and fourth positions are 0.3 and 0.7 instead of 0.25 and 0.75, so a
    // position must not be turned back into a time.
    const std::vector<ProcessEnergyChartModel::TimeLabel> expected{
        {"12:00 AM", 0, Anchor::leading},  {"12:02 AM", 0.3, Anchor::center},
        {"12:05 AM", 0.5, Anchor::center}, {"12:07 AM", 0.7, Anchor::center},
        {"12:10 AM", 1, Anchor::trailing},
    };
    EXPECT_EQ(model.timeLabels(), expected);
}

// Two minutes of series: five labels would name three minutes twice; each shows once.
TEST_F(ProcessEnergyChartModelTest, NoTimeLabelRepeatsTheOneShownBeforeIt) {
    ProcessEnergyChartInputs inputs;
    inputs.data = {{"Safari", energyPoints({{0, 1}, {60, 2}, {120, 1}})},
                   {"Xcode", energyPoints({{0, 2}, {60, 1}, {120, 2}})}};
    // Both consumers need a summary here, since a summary list that is not empty also decides who
    // is charted.
    inputs.summaries = {{"Safari", energySummary(1)}, {"Xcode", energySummary(1)}};
    inputs.timeScale = HistoryTimeScale::tenMinutes;
    const ProcessEnergyChartModel model(inputs, true, chartDate(120));
    ASSERT_FALSE(model.showsPlaceholder());
    std::vector<std::string> texts;
    for (const auto& label : model.timeLabels()) texts.push_back(label.text);
    // The quarter points are 0, 30, 60, 90 and 120 s, which read 12:00, 12:00, 12:01, 12:01 and
    // 12:02. A repeat keeps its place with an empty text, so there are still five labels.
    EXPECT_EQ(texts, (std::vector<std::string>{"12:00 AM", "", "12:01 AM", "", "12:02 AM"}));
}

TEST_F(ProcessEnergyChartModelTest, ReadoutAtTheLatestInstantOrTheHoveredOne) {
    const ProcessEnergyChartModel model(threeConsumers(), true, chartDate(0));
    // Readout items refer to consumers by their index in this order, so it is settled before any
    // item is compared: 0 is Safari, 1 is Xcode, 2 is Mail.
    ASSERT_EQ(model.derived().sortedNames, (std::vector<std::string>{"Safari", "Xcode", "Mail"}));
    // Without a pointer position the readout falls back to the end of the axis, at 600 s.
    const auto latest = model.readout(std::nullopt, 300);
    EXPECT_EQ(latest.time, "12:10 AM");
    EXPECT_FALSE(latest.hovering);
    // Mail's last point is 500 s before the end: left out.
    EXPECT_EQ(latest.items, (std::vector<ProcessEnergyChartModel::ReadoutItem>{{0, "2.0W"}, {1, "0.5W"}}));

    const auto hovered = model.readout(50.0, 300);  // a sixth of the axis: 100 s
    EXPECT_TRUE(hovered.hovering);
    // 100 s is 12:01:40, and the seconds are dropped. Mail is listed this time because it has a
    // value near this instant.
    EXPECT_EQ(hovered.time, "12:01 AM");
    EXPECT_EQ(hovered.items, (std::vector<ProcessEnergyChartModel::ReadoutItem>{
                                 {0, "1.0W"}, {1, "0.5W"}, {2, "0.2W"}}));
    // Beyond either end: the first or the last instant.
    EXPECT_EQ(model.instant(-40.0, 300), chartDate(0));
    // 900 lies beyond the width of 300, so it is clamped to the end instead of being extrapolated
    // to 1800 s.
    EXPECT_EQ(model.instant(900.0, 300), chartDate(600));
}

TEST_F(ProcessEnergyChartModelTest, QualityCaption) {
    // Rejected data outranks measured data in the caption, and unavailable data reads like no
    // data, though its coverage still counts. Coverage is weighted by observed seconds: 173 s at
    // full coverage and 27 s at none give 173 / 200 = 86.5%, shown as 87%. With no observed time
    // the result is 0%, not a division by zero.
    const struct {
        const char* name;
        EnergySummaries summaries;
        const char* visible;
        // Same content as the visible text, with a comma for the dot and the word "percent" for
        // the sign, which suits a screen reader.
        const char* spoken;
    } cases[] = {
        {"none", {}, "Collecting provenance · 0% attribution coverage",
         "Collecting provenance, 0 percent attribution coverage"},
        {"rejected wins",
         {{"a", energySummary(1, 100, 0, 1, Quality::measured)},
          {"b", energySummary(1, 100, 0, 1, Quality::rejected)}},
         "Rejected data present · 100% attribution coverage",
         "Rejected data present, 100 percent attribution coverage"},
        {"weighted by observed time, halves away from zero",
         {{"a", energySummary(1, 173, 0, 1, Quality::estimated)},
          {"b", energySummary(1, 27, 0, 0, Quality::estimated)}},
         "Estimated CPU attribution · 87% attribution coverage",
         "Estimated CPU attribution, 87 percent attribution coverage"},
        {"no observed time",
         {{"a", energySummary(1, 0, 0, 1, Quality::legacy)}},
         "Legacy estimate · 0% attribution coverage", "Legacy estimate, 0 percent attribution coverage"},
        {"inferred", {{"a", energySummary(1, 10, 0, 0.5, Quality::inferred)}},
         "Inferred · 50% attribution coverage", "Inferred, 50 percent attribution coverage"},
        {"measured", {{"a", energySummary(1, 10, 0, 0.994, Quality::measured)}},
         "Measured · 99% attribution coverage", "Measured, 99 percent attribution coverage"},
        {"only unavailable", {{"a", energySummary(1, 10, 0, 1, Quality::unavailable)}},
         "Collecting provenance · 100% attribution coverage",
         "Collecting provenance, 100 percent attribution coverage"},
    };
    for (const auto& row : cases) {
        const auto caption = ProcessEnergyChartModel::qualityCaption(row.summaries);
        EXPECT_EQ(caption.visible, row.visible) << row.name;
        EXPECT_EQ(caption.accessibilityValue, row.spoken) << row.name;
    }
}

TEST_F(ProcessEnergyChartModelTest, SpokenSummaryNamesTheFirstThree) {
    auto inputs = threeConsumers();
    // Intervals longer than 300 s count as missing, so these are sampled every 300 s.
    inputs.data["Xcode"] = energyPoints({{0, 0.5}, {300, 0.5}, {600, 0.5}});
    // 0.4 W over 600 s is 0.0667 Wh, read as 67 mWh. This makes a fourth consumer, which pushes
    // Mail out of the spoken three. The raw process name is also shortened for speech.
    inputs.data["Google Chrome Helper (Renderer)"] = energyPoints({{0, 0.4}, {300, 0.4}, {600, 0.4}});
    const ProcessEnergyChartModel model(inputs, true, chartDate(0));
    EXPECT_EQ(model.accessibilitySummary(),
              "Top processes by energy: Safari 375 mWh, Xcode 83 mWh, "
              "Google Chrome — Renderer 67 mWh");
}

// No consumer with two points: the placeholder's fixed scale and the time scale's window
// ending now, the readout at now without values.
TEST_F(ProcessEnergyChartModelTest, PlaceholderWindowAndScale) {
    ProcessEnergyChartInputs inputs;
    inputs.data = {{"Safari", energyPoints({{0, 1}})}};
    inputs.timeScale = HistoryTimeScale::oneHour;
    const ProcessEnergyChartModel model(inputs, true, chartDate(7200));
    ASSERT_TRUE(model.showsPlaceholder());
    // The fixed scale runs to 1.5 W in steps of 0.5 W, whatever the lone sample's value.
    const std::vector<ProcessEnergyChartModel::ValueLabel> labels{
        {"0W", 160}, {"0.5W", 160 * (1 - 0.5 / 1.5)}, {"1W", 160 * (1 - 1 / 1.5)}, {"1.5W", 0}};
    EXPECT_EQ(model.valueLabels(), labels);
    // "Now" minus one hour: 7200 - 3600 s. The lone sample at 0 s lies before this window and does
    // not stretch it.
    EXPECT_EQ(model.placeholderStart(), chartDate(3600));
    const auto times = model.timeLabels();
    // Guards the indexed reads below; the placeholder has five labels too.
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times.front().text, "1:00 AM");
    EXPECT_EQ(times[2].text, "1:30 AM");
    EXPECT_EQ(times.back().text, "2:00 AM");
    // The latest sample's time (the lone point), no items, never hovering.
    const auto readout = model.readout(10.0, 300);
    EXPECT_EQ(readout.time, "12:00 AM");
    EXPECT_FALSE(readout.hovering);
    EXPECT_TRUE(readout.items.empty());
}

}  // namespace
}  // namespace pelmox
