/*
 * Checks the chart model that turns a window of power samples into a colour, a scale, axis texts
 * and a spoken summary, and the header cells read from that model. Samples enter through setInputs
 * or the flowModelOf helper, and settings through setSettings; getters such as halfRange, netColor
 * and derived then read series that the model keeps until the content or the idle-time setting
 * changes. PowerFlowHeader::of reads a filled model, so inputs must be set before the header is
 * built. NaN readings get their own cases, because the colour, the summary and the header each
 * answer them differently.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Models/Settings/PelmoxSettings.h"
#include "Support/PowerFlowSamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowChartModel.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowHeader.h"

namespace pelmox {
namespace {

using test::flowModelOf;
using test::flowSample;
using test::flowSamples;
using FlowChartModel = PowerFlowChartModel;
using FlowState = FlowChartModel::FillState;
constexpr double kModelNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PowerFlowChartModelTest, NetStateAndColour) {
    struct Case {
        double watts;
        FlowState state;
    };
    // Both thresholds belong to the outer states: 2 charges and -2 drains, while 1.99 and -1.99
    // hold. NaN holds as well, so an unreadable value does not show as charging or draining.
    const Case cases[] = {{2, FlowState::charge},  {40, FlowState::charge}, {1.99, FlowState::hold}, {0, FlowState::hold},
                          {-1.99, FlowState::hold}, {-2, FlowState::drain},  {-30, FlowState::drain}, {kModelNaN, FlowState::hold}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        EXPECT_EQ(FlowChartModel::fillState(c.watts), c.state);
        // The -20 in front would be red on its own, so a match for the other states shows that the
        // colour follows the last sample.
        EXPECT_EQ(flowModelOf(flowSamples({-20, c.watts})).netColor(), FlowChartModel::stateColor(c.state));
    }
    EXPECT_EQ(FlowChartModel::stateColor(FlowState::charge), ThemeColors::green());
    EXPECT_EQ(FlowChartModel::stateColor(FlowState::hold), ThemeColors::beige());
    EXPECT_EQ(FlowChartModel::stateColor(FlowState::drain), ThemeColors::red());
    // With no last sample the colour falls back to that of holding.
    EXPECT_EQ(flowModelOf({}).netColor(), ThemeColors::beige());
}

TEST(PowerFlowChartModelTest, SymmetricScaleAndItsLabels) {
    // A 10 W peak still gets the 20 W scale, and the range is the full span: 20 - (-20) = 40.
    const auto small = flowModelOf(flowSamples({-10, -10}));
    EXPECT_EQ(small.maxValue(), 20);
    EXPECT_EQ(small.minValue(), -20);
    EXPECT_EQ(small.midValue(), 0);
    EXPECT_EQ(small.range(), 40);
    EXPECT_EQ(small.wattLabels(), (ChartScale::WattLabels{"20 W", "0 W", "-20 W"}));
    EXPECT_EQ(flowModelOf({flowSample(0, 20, 60), flowSample(60, 20, 60)}).wattLabels(),
              (ChartScale::WattLabels{"60 W", "0 W", "-60 W"}));
    // The axis texts round half away from zero; what is not a number reads "—".
    for (const auto& [watts, text] : std::vector<std::pair<double, std::string>>{
             {2.5, "3 W"}, {-0.4, "0 W"}, {-2.5, "-3 W"}, {kModelNaN, "\u2014"}}) {
        EXPECT_EQ(ChartScale::formatWatts(watts), text) << watts;
    }
    EXPECT_EQ(small.timeLabels().size(), 5u);
    // One sample spans no time, so there is nothing to label.
    EXPECT_TRUE(flowModelOf(flowSamples({-3})).timeLabels().empty());
}

TEST(PowerFlowChartModelTest, SeriesAreDerivedOncePerContentAndIdleSetting) {
    const auto samples = flowSamples({-5, 10, 12, 3});
    FlowChartModel model = flowModelOf(samples);
    // Three getters in a row share one derivation. Each count in this test is read after a getter
    // has run, so work put off until first use is included.
    model.derived();
    model.halfRange();
    model.netColor();
    EXPECT_EQ(model.derivationCount(), 1u);

    // The same content in a new list derives nothing.
    model.setInputs(test::flowInputs(samples));
    model.derived();
    EXPECT_EQ(model.derivationCount(), 1u);

    // A value changed between the same ends and count is a new window.
    auto changed = samples;
    // A check of just the ends and the count would keep the old series here. The new 45 W peak
    // moves the half range from 20 to 60, which shows that fresh data is used.
    changed[1].wattage = 45;
    model.setInputs(test::flowInputs(changed));
    EXPECT_EQ(model.halfRange(), 60);
    EXPECT_EQ(model.derivationCount(), 2u);

    auto appended = changed;
    appended.push_back(flowSample(240, 2));
    model.setInputs(test::flowInputs(appended));
    EXPECT_EQ(model.derived().net.size(), 5u);
    EXPECT_EQ(model.derivationCount(), 3u);

    // Smoothing redraws but derives nothing; the idle-time switch derives again.
    model.setSettings({true, false});
    model.derived();
    EXPECT_EQ(model.derivationCount(), 3u);
    model.setSettings({false, false});
    EXPECT_TRUE(model.derived().axis.collapseIdle);
    EXPECT_EQ(model.derivationCount(), 4u);

    PelmoxSettings settings;
    EXPECT_EQ(FlowChartModel::Settings::of(settings), (FlowChartModel::Settings{true, true}));
    settings.setShowIdleTimeOnGraphs(false);
    settings.chartSmoothing = false;
    EXPECT_EQ(FlowChartModel::Settings::of(settings), (FlowChartModel::Settings{false, false}));
}

// Watts are rounded half away from zero and keep the sign of the unrounded reading, so -0.3 is
// spoken as minus zero. Negative numbers use the U+2212 minus sign, not a hyphen, and the expected
// texts must match it exactly.
TEST(PowerFlowChartModelTest, SpokenSummary) {
    struct Case {
        const char* name;
        std::vector<PowerSample> samples;
        std::string text;
    };
    // Spans of an hour or more are cut to whole hours: 9000 s is 2.5 hours and reads 2 hours, 5400
    // s reads 1 hour. Shorter ones count minutes, with 30 s given as 1 minute. A NaN last reading
    // is spoken as unknown but stays out of the range, which is still -6 to 8.
    const Case cases[] = {
        {"no samples", {}, "Currently +0 watts, range +0 to +0 watts over the current window."},
        {"the example",
         {flowSample(0, -4), flowSample(3000, 15), flowSample(9000, 12)},
         "Currently +12 watts, range \u22124 to +15 watts over 2 hours."},
        {"30 seconds: one minute", {flowSample(0, 0), flowSample(30, 0)},
         "Currently +0 watts, range +0 to +0 watts over 1 minute."},
        {"59 minutes", {flowSample(0, -0.3), flowSample(3540, -0.3)},
         "Currently \u22120 watts, range \u22120 to \u22120 watts over 59 minutes."},
        {"90 minutes: one hour", {flowSample(0, -2.5), flowSample(5400, 2.5)},
         "Currently +3 watts, range \u22123 to +3 watts over 1 hour."},
        {"a reading that is not a number", {flowSample(0, -6), flowSample(60, 8), flowSample(120, kModelNaN)},
         "Currently unknown watts, range \u22126 to +8 watts over 2 minutes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flowModelOf(c.samples).accessibilitySummary(), c.text);
    }
}

TEST(PowerFlowChartModelTest, HeaderCells) {
    using Cell = PowerFlowHeader::Cell;
    EXPECT_EQ(PowerFlowHeader::formatValue(12.4, true), "+12 W");
    // Unlike the spoken summary, the header shows a negative reading that rounds to zero with a
    // plus.
    EXPECT_EQ(PowerFlowHeader::formatValue(-0.3, true), "+0 W");
    EXPECT_EQ(PowerFlowHeader::formatValue(-5.5, true), "-6 W");
    EXPECT_EQ(PowerFlowHeader::formatValue(12.4, false), "12 W");
    EXPECT_EQ(PowerFlowHeader::formatValue(kModelNaN, true), "\u2014");

    // Power in from the last sample that measured it; the load's magnitude from the last sample.
    auto model = flowModelOf({flowSample(0, 2, 45.6), flowSample(60, -40.4), flowSample(120, -0.3)});
    auto header = PowerFlowHeader::of(model);
    ASSERT_EQ(header.cells.size(), 3u);
    EXPECT_EQ(header.cells[0], (Cell{"NET", "+0 W", ThemeColors::beige(), 1, std::nullopt, std::nullopt}));
    // The last two samples have no power in, so the cell reaches back to the first one, where 45.6
    // rounds to 46.
    EXPECT_EQ(header.cells[1], (Cell{"POWER IN", "46", ThemeColors::blue(), 1, "W", std::nullopt}));
    EXPECT_EQ(header.cells[2], (Cell{"LOAD", "0", ThemeColors::orange(), 1, "W", std::nullopt}));
    model = flowModelOf({flowSample(0, 2.4), flowSample(60, -40.4)});
    EXPECT_EQ(PowerFlowHeader::of(model).cells[2].value, "40");
    // When no sample measured power in, the cell reads 0, not a dash.
    EXPECT_EQ(PowerFlowHeader::of(model).cells[1].value, "0");
    EXPECT_EQ(PowerFlowHeader::of(model).cells[0].valueColor, ThemeColors::red());
    EXPECT_EQ(PowerFlowHeader::of(flowModelOf(flowSamples({0, 2.4}))).cells[0].value, "+2 W");
    // A NaN last reading and an empty window both give the dash, so neither can be mistaken for a
    // measured 0 W.
    EXPECT_EQ(PowerFlowHeader::of(flowModelOf(flowSamples({0, kModelNaN}))).cells[0].value, "\u2014");
    EXPECT_EQ(PowerFlowHeader::of(flowModelOf({})).cells[0].value, "\u2014");

    struct BusCase {
        const char* name;
        std::optional<int> voltageMv;
        std::optional<int> currentMa;
        bool compact;
        std::optional<Cell> bus;
    };
    const auto primary = SystemColors::primary();
    // Voltage is shown in volts with one decimal: 5049 mV is 5.049 V and reads 5.0, 5051 mV reads
    // 5.1. One known value is enough for the cell. A missing voltage becomes a dash and lowers the
    // fourth field from 0.88 to 0.4, and compact mode drops the milliamps.
    const BusCase cases[] = {
        {"both", 20000, 1500, false, Cell{"BUS", "20.0", primary, 0.88, "V", "1500 mA"}},
        {"both, compact", 20000, 1500, true, Cell{"BUS", "20.0", primary, 0.88, "V", std::nullopt}},
        {"current only", std::nullopt, 1500, false, Cell{"BUS", "\u2014", primary, 0.4, std::nullopt, "1500 mA"}},
        {"rounds down", 5049, std::nullopt, false, Cell{"BUS", "5.0", primary, 0.88, "V", std::nullopt}},
        {"rounds up", 5051, std::nullopt, false, Cell{"BUS", "5.1", primary, 0.88, "V", std::nullopt}},
        {"neither", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = test::flowInputs(flowSamples({-3, -3}));
        inputs.systemVoltageMv = c.voltageMv;
        inputs.systemCurrentMa = c.currentMa;
        inputs.compact = c.compact;
        FlowChartModel busModel;
        busModel.setInputs(inputs);
        const auto cells = PowerFlowHeader::of(busModel).cells;
        // The size is asserted before cells[3] is read, because that index is out of range when
        // the bus cell is left out.
        ASSERT_EQ(cells.size(), c.bus ? 4u : 3u);
        if (c.bus) {
            EXPECT_EQ(cells[3], *c.bus);
        }
    }
}

}  // namespace
}  // namespace pelmox
