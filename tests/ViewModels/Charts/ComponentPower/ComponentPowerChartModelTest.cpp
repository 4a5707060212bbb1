/*
 * Checks the numbers and texts that go with the component power chart: totals, rail cells, the
 * vertical scale with its watt labels, and the time labels. A model is given settings and inputs
 * and then asked for its results; isolating a series or changing the settings works on a model
 * that already holds its samples. The scale depends on stacking and on the isolated series, so
 * both are set before it is read. Rails are an optional second source of totals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/ChartSamples.h"
#include "Support/ScopedTimeZone.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartScale.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"

namespace pelmox {
namespace {

using test::componentSample;
using test::ComponentWatts;
using ChartModel = ComponentPowerChartModel;
using TimeLabel = ChartTimeLabels::Label;
using LabelAnchor = ChartTimeLabels::Anchor;

constexpr double kModelNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kModelInf = std::numeric_limits<double>::infinity();
const std::optional<double> kModelNone;

ComponentPowerChartInputs componentInputs(std::vector<PowerSample> samples,
                                          std::optional<SystemPowerRails> rails = std::nullopt) {
    ComponentPowerChartInputs inputs;
    inputs.samples = PowerSampleList(samples);
    inputs.systemPowerRails = rails;
    return inputs;
}

// The three flags in the settings are, in order, idle time shown, series stacked and lines
// smoothed; the braces used in the tests depend on that order.
ChartModel componentModel(std::vector<PowerSample> samples, std::optional<SystemPowerRails> rails = std::nullopt,
                          ChartModel::Settings settings = {}) {
    ChartModel model;
    model.setSettings(settings);
    model.setInputs(componentInputs(std::move(samples), rails));
    return model;
}

SystemPowerRails railsOf(std::optional<double> total, std::optional<double> left = std::nullopt,
                         std::optional<double> right = std::nullopt, std::optional<double> screen = std::nullopt) {
    // The values fill the struct by position, with its second and third fields left unset.
    // Reordering the fields could still compile and put the watts in the wrong rail.
    return {total, std::nullopt, std::nullopt, left, right, screen};
}

std::vector<std::string> seriesIDs(const std::vector<const ComponentSeries*>& series) {
    std::vector<std::string> found;
    for (const auto* entry : series) found.push_back(entry->id);
    return found;
}

// Latest parts: cpu 3, gpu 3, ane 4, ram 2 (12 W), on battery drawing 15 W.
const PowerSample kLatestSample = componentSample(60, {1, 2, 3, 4, 2}, -15);

TEST(ComponentPowerChartModelTest, TotalsAndTheOtherCell) {
    struct Case {
        const char* name;
        std::vector<PowerSample> samples;
        std::optional<SystemPowerRails> rails;
        double socSum;
        double railBreakout;
        double systemTotal;
        std::optional<double> other;
    };
    // The parts are the finite latest values of cpu, gpu, ane and ram, plus the left, right and
    // screen rails. The total is the rails' total, or else the newest known consumption, raised to
    // the parts if it is lower; other is what remains. A rail total of 20 less 12 and 2 leaves 6,
    // but with rails of 11 the parts make 23, so the total becomes 23 and other 0.
    const Case cases[] = {
        {"no rails: the latest consumption", {kLatestSample}, std::nullopt, 12, 0, 15, 3},
        {"rail total wins over the consumption", {kLatestSample}, railsOf(20, 1, 0.5, 0.5), 12, 2, 20, 6},
        {"rail total below the parts: the parts", {kLatestSample}, railsOf(20, 6, 3, 2), 12, 11, 23, 0},
        {"rails without a total: the latest consumption", {kLatestSample}, railsOf(kModelNone, 1), 12, 1, 15, 2},
        {"no total at all: the parts",
         {componentSample(0, {1, 2, 3, 4, 2}, 5, kModelNone, true)},
         railsOf(kModelNone, 1, kModelNone, 0.5),
         12,
         1.5,
         13.5,
         0},
        {"consumption of an older sample",
         {kLatestSample, componentSample(120, {1, 2, 3, 4, 2}, 5, kModelNone, true)},
         std::nullopt,
         12,
         0,
         15,
         3},
        {"one latest value missing: no other cell, sum of the rest",
         {componentSample(60, {1, 2, 3, kModelNone, 2}, -15)},
         railsOf(20),
         8,
         0,
         20,
         kModelNone},
        {"a latest value not a number is skipped",
         {componentSample(60, {1, 2, kModelNaN, 4, 2}, -15)},
         std::nullopt,
         9,
         0,
         15,
         kModelNone},
        {"no samples", {}, std::nullopt, 0, 0, 0, kModelNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = componentModel(c.samples, c.rails);
        EXPECT_DOUBLE_EQ(model.socSum(), c.socSum);
        EXPECT_DOUBLE_EQ(model.railBreakout(), c.railBreakout);
        EXPECT_DOUBLE_EQ(model.systemTotal(), c.systemTotal);
        // The other cell needs all four latest values. With ane missing, 20 − 8 = 12 W would count
        // the unknown ane watts as other, so the cell is absent instead.
        ASSERT_EQ(model.otherCellValue().has_value(), c.other.has_value());
        if (c.other) {
            EXPECT_NEAR(*model.otherCellValue(), *c.other, 1e-12);
        }
    }
}

TEST(ComponentPowerChartModelTest, RailCellsAboveTheirThresholds) {
    struct Case {
        const char* name;
        std::optional<SystemPowerRails> rails;
        std::vector<std::string> seriesIDs;
    };
    // Both comparisons are strict: left and right must exceed 0.05 W and the screen 0.01 W. Values
    // that are not finite give no cell, infinity included, and the cells do not need a rail total.
    const Case cases[] = {
        {"no rails", std::nullopt, {}},
        {"at the thresholds: none", railsOf(20, 0.05, 0.05, 0.01), {}},
        {"just above", railsOf(20, 0.051, 0.06, 0.011), {"tbL", "tbR", "pdBright"}},
        {"only the screen", railsOf(kModelNone, kModelNone, 0, 2), {"pdBright"}},
        {"not a number", railsOf(20, kModelNaN, kModelInf, kModelNaN), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> found;
        for (const auto& cell : componentModel({kLatestSample}, c.rails).railCells()) found.push_back(cell.id);
        EXPECT_EQ(found, c.seriesIDs);
    }
    const auto cells = componentModel({kLatestSample}, railsOf(20, 1.5, 0.5, 2.25)).railCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], (ChartModel::RailCell{"tbL", "TB-L", 1.5, ThemeColors::teal()}));
    EXPECT_EQ(cells[1], (ChartModel::RailCell{"tbR", "TB-R", 0.5, ThemeColors::teal()}));
    EXPECT_EQ(cells[2], (ChartModel::RailCell{"pdBright", "SCREEN", 2.25, ThemeColors::gold()}));
}

TEST(ComponentPowerChartModelTest, IsolationFiltersTheChartableSeries) {
    struct Case {
        std::optional<std::string> isolated;
        std::vector<std::string> chartable;
    };
    // Other is left out of the chart unless it is isolated by name, and an id that matches no
    // series gives an empty list rather than the full one.
    const Case cases[] = {
        {std::nullopt, {"cpu", "gpu", "ane", "ram"}},
        {"gpu", {"gpu"}},
        {"other", {"other"}},
        {"fan", {}},
    };
    auto model = componentModel({kLatestSample, kLatestSample});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isolated.value_or("none"));
        model.setIsolatedSeriesID(c.isolated);
        EXPECT_EQ(seriesIDs(model.chartableSeries()), c.chartable);
    }
}

TEST(ComponentPowerChartModelTest, ScaleAndWattLabels) {
    struct Case {
        const char* name;
        std::vector<ComponentWatts> watts;
        bool stacked;
        std::optional<std::string> isolated;
        double rawMax;
        double max;
        ChartModel::WattLabels labels;
    };
    // The raw maximum is the highest drawn value, or 4 if that is lower, and the top of the scale
    // is the next multiple of a nice step: 5.5 has step 1 and top 6, 13 has step 2 and top 14.
    // Stacks are summed per sample, so 3 + 3 + 1 + 1 = 8 loses to 1 + 9 + 1 + 1 = 12.
    const Case cases[] = {
        {"outlines under the floor", {{1, 2, 2.5, 0.1, 0.4}}, false, {}, 4, 4, {"4 W", "2 W", "0 W"}},
        {"stacked 3 + 2.5", {{1, 2, 2.5, kModelNone, kModelNone}}, true, {}, 5.5, 6, {"6 W", "3 W", "0 W"}},
        {"raw 7: step 1", {{3, 4, 1, 0, 0}}, false, {}, 7, 7, {"7 W", "4 W", "0 W"}},
        {"raw 13: step 2", {{3, 10, 1, 0, 0}}, false, {}, 13, 14, {"14 W", "7 W", "0 W"}},
        {"raw 40", {{20, 20, 1, 0, 0}}, false, {}, 40, 40, {"40 W", "20 W", "0 W"}},
        {"stacked takes the highest stack",
         {{1, 2, 3, 1, 1}, {0, 1, 9, 1, 1}, {kModelNone, kModelNone, 2, 0, 0}},
         true,
         {},
         12,
         12,
         {"12 W", "6 W", "0 W"}},
        {"stacked: missing and not-a-number add nothing",
         {{2, 3, kModelNaN, 2, kModelNone}, {kModelNone, 1, kModelInf, 1, 1}},
         true,
         {},
         7,
         7,
         {"7 W", "4 W", "0 W"}},
        {"outlines skip values that are not finite",
         {{kModelNaN, 1, kModelInf, 5, 1}},
         false,
         {},
         5,
         5,
         {"5 W", "3 W", "0 W"}},
        {"isolated series alone", {{1, 20, 5, 0, 0}}, false, "gpu", 5, 5, {"5 W", "3 W", "0 W"}},
        {"isolated other: 14 W less 4 W of parts", {{1, 2, 1, 0, 0}}, false, "other", 10, 10, {"10 W", "5 W", "0 W"}},
        {"nothing matches", {{1, 20, 5, 0, 0}}, true, "fan", 4, 4, {"4 W", "2 W", "0 W"}},
        {"no values",
         {{kModelNone, kModelNone, kModelNone, kModelNone, kModelNone}},
         false,
         {},
         4,
         4,
         {"4 W", "2 W", "0 W"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PowerSample> samples;
        // On battery at 14 W: "other" is 14 minus the parts.
        for (const auto& watts : c.watts) {
            samples.push_back(componentSample(60.0 * samples.size(), watts, -14));
        }
        auto model = componentModel(samples, std::nullopt, {true, c.stacked, true});
        model.setIsolatedSeriesID(c.isolated);
        EXPECT_DOUBLE_EQ(model.rawMaxValue(), c.rawMax);
        EXPECT_DOUBLE_EQ(model.maxValue(), c.max);
        // The scale starts at 0, so its range equals its top. The middle stays exact and only its
        // label is rounded: a top of 7 has its middle at 3.5, labelled 4 W.
        EXPECT_DOUBLE_EQ(model.midValue(), c.max / 2);
        EXPECT_DOUBLE_EQ(model.range(), c.max);
        EXPECT_EQ(model.wattLabels(), c.labels);
    }
}

TEST(ComponentPowerChartModelTest, NiceStepAndWattTexts) {
    // The step is 1, 2 or 5 times a power of ten, near a quarter of the span: 13 / 4 = 3.25 gives
    // 2 and 17.5 / 4 = 4.375 gives 5. A span of 0.5 and spans that are not finite get 0.2, the
    // step of a span of 1.
    const std::pair<double, double> steps[] = {
        {4, 1}, {7, 1},    {13, 2},    {40, 10},    {0.5, 0.2},       {1, 0.2},
        {5, 1}, {17.5, 5}, {37.5, 10}, {1000, 200}, {kModelNaN, 0.2}, {kModelInf, 0.2},
    };
    for (const auto& [span, step] : steps) {
        SCOPED_TRACE(span);
        EXPECT_NEAR(ChartScale::niceStep(span), step, step * 1e-12);
    }
    // Halves round away from zero, so 2.5 becomes 3 and −2.5 becomes −3. A value that rounds to
    // zero from below loses its sign, and a dash stands for numbers that are not finite or too
    // large.
    const std::pair<double, const char*> texts[] = {
        {4, "4 W"},     {3.5, "4 W"},     {0, "0 W"},       {2.5, "3 W"}, {-0.4, "0 W"},
        {-2.5, "-3 W"}, {kModelNaN, "—"}, {kModelInf, "—"}, {1e300, "—"},
    };
    for (const auto& [watts, text] : texts) {
        SCOPED_TRACE(watts);
        EXPECT_EQ(ChartScale::formatWatts(watts), text);
    }
}

TEST(ComponentPowerChartModelTest, FiveTimeLabelsAtTheirPlaces) {
    const test::ScopedTimeZone utc("UTC");
    // 00:00 to 01:00 every minute, three idle hours, then 04:00 to 05:00.
    std::vector<PowerSample> samples;
    for (int minute = 0; minute <= 60; ++minute) samples.push_back(componentSample(60.0 * minute, {}));
    for (int minute = 240; minute <= 300; ++minute) {
        // Only the first sample after the pause carries the gap flag; without it the three hours
        // would not collapse below.
        samples.push_back(componentSample(60.0 * minute, {}, -10, kModelNone, false, minute == 240));
    }
    auto model = componentModel(samples);
    // The texts belong to the quarters of the axis, 75 minutes apart, but the second and fourth
    // are placed at 0.3 and 0.7 instead of 0.25 and 0.75.
    EXPECT_EQ(model.timeLabels(), (std::vector<TimeLabel>{{"12:00 AM", 0, LabelAnchor::leading},
                                                          {"1:15 AM", 0.3, LabelAnchor::center},
                                                          {"2:30 AM", 0.5, LabelAnchor::center},
                                                          {"3:45 AM", 0.7, LabelAnchor::center},
                                                          {"5:00 AM", 1, LabelAnchor::trailing}}));
    // Idle time hidden: the quarters of the collapsed axis, which holds two hours and a minute.
    model.setSettings({false, false, true});
    // The axis now holds 60 + 1 + 60 = 121 minutes, so its first quarter is at 30.25 minutes,
    // which reads 12:30, and its half at 60.5.
    const auto collapsed = model.timeLabels();
    ASSERT_EQ(collapsed.size(), 5u);
    EXPECT_EQ(collapsed[1].text, "12:30 AM");
    EXPECT_EQ(collapsed[2].text, "4:00 AM");  // halfway into the kept minute: the gap's end
    EXPECT_EQ(collapsed[4].text, "5:00 AM");
    // Over six hours the hours are named with the weekday.
    samples.push_back(componentSample(60.0 * 600, {}));
    EXPECT_EQ(componentModel(samples).timeLabels()[0].text, "Thu 12AM");

    EXPECT_TRUE(componentModel({componentSample(0, {})}).timeLabels().empty());
    EXPECT_TRUE(componentModel({}).timeLabels().empty());

    const TimeLabel centred{"x", 0.3, LabelAnchor::center};
    // The centred label starts at 0.3 × 200 − 20 / 2 = 50. The outer two are flush with the ends
    // of the plot, so they do not stick out.
    EXPECT_DOUBLE_EQ(ChartTimeLabels::leftEdge(centred, 20, 200), 50);
    EXPECT_DOUBLE_EQ(ChartTimeLabels::leftEdge({"x", 0, LabelAnchor::leading}, 20, 200), 0);
    EXPECT_DOUBLE_EQ(ChartTimeLabels::leftEdge({"x", 1, LabelAnchor::trailing}, 20, 200), 180);
}

// A row of time labels never shows one text twice in a row: a label that would repeat the one
// before it is left empty. The same rows serve the component power and the power flow charts.
TEST(ComponentPowerChartModelTest, NoTimeLabelRepeatsTheOneShownBeforeIt) {
    const test::ScopedTimeZone utc("UTC");
    struct Case {
        const char* name;
        double span;  // seconds from the first sample to the last, in 40 equal steps
        std::vector<std::string> texts;
    };
    // Times are cut down to the label's unit, not rounded. Three minutes have quarters at 0, 45,
    // 90, 135 and 180 s, so the second label would read 12:00 again and is left empty. In seven
    // hours the inner quarters fall at 1.75, 3.5 and 5.25 hours, shown as 1, 3 and 5.
    const Case cases[] = {
        {"three minutes", 180, {"12:00 AM", "", "12:01 AM", "12:02 AM", "12:03 AM"}},
        {"one minute", 60, {"12:00 AM", "", "", "", "12:01 AM"}},
        {"sixty hours: days", 60 * 3600.0, {"Jan 1", "", "Jan 2", "", "Jan 3"}},
        {"seven hours: hours", 7 * 3600.0, {"Thu 12AM", "Thu 1AM", "Thu 3AM", "Thu 5AM", "Thu 7AM"}},
        {"an hour", 3600, {"12:00 AM", "12:15 AM", "12:30 AM", "12:45 AM", "1:00 AM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PowerSample> samples;
        const int count = 40;
        for (int i = 0; i <= count; ++i) samples.push_back(componentSample(c.span * i / count, {}));
        auto model = componentModel(samples);
        std::vector<std::string> texts;
        for (const TimeLabel& label : model.timeLabels()) texts.push_back(label.text);
        EXPECT_EQ(texts, c.texts);
        std::string shown;
        for (const std::string& text : texts) {
            // Empty labels are skipped, so a text is compared with the last visible one, even
            // across several blanks.
            if (text.empty()) continue;
            EXPECT_NE(text, shown);
            shown = text;
        }
    }
}

}  // namespace
}  // namespace pelmox
