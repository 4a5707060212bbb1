#include <gtest/gtest.h>

#include "Support/ChartSamples.h"
#include "Support/EnergySamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Energy/ProcessEnergyPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

using test::chartDate;
using test::energyPoints;
using Verb = CanvasPath::Verb;

constexpr CanvasSize kSize{300, 160};

// Two consumers with an idle gap of 20 minutes between 120 s and 1320 s.
ProcessEnergyChartInputs gapInputs() {
    ProcessEnergyChartInputs inputs;
    inputs.data = {
        {"Safari", energyPoints({{0, 2}, {60, 3}, {120, 2}, {1320, 1}, {1380, 2}})},
        {"Mail", energyPoints({{0, 1}, {60, 1}, {120, 1}, {1320, 1}, {1380, 1}})},
    };
    return inputs;
}

ProcessEnergyPlot plotOf(const ProcessEnergyChartInputs& inputs, bool showIdleTime) {
    return ProcessEnergyPlot::make(ProcessEnergyChartModel(inputs, showIdleTime, chartDate(0)), kSize);
}

TEST(ProcessEnergyPlotTest, IdleTimeShownSplitsTheSeriesAndHatchesTheGap) {
    const auto plot = plotOf(gapInputs(), true);
    ASSERT_EQ(plot.gaps.size(), 1u);
    EXPECT_NEAR(plot.gaps[0].x, 300 * 120 / 1380.0, 1e-9);
    EXPECT_NEAR(plot.gaps[0].width, 300 * 1200 / 1380.0, 1e-9);
    ASSERT_EQ(plot.series.size(), 2u);
    EXPECT_EQ(plot.series[0].color, ThemeColors::green());
    EXPECT_EQ(plot.series[1].color, ThemeColors::blue());
    EXPECT_EQ(plot.series[0].curves.size(), 2u);
    // The three points before the gap, no more than the window of 3: drawn as they are, on a
    // scale of 0…4 W.
    const auto& first = plot.series[0].curves[0].line.elements();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].verb, Verb::move);
    EXPECT_NEAR(first[0].to.y, 80, 1e-9);
    EXPECT_NEAR(first[1].to.y, 40, 1e-9);
    EXPECT_EQ(first[1].verb, Verb::cubic);
    // Two points after the gap: a straight line.
    const auto& second = plot.series[0].curves[1].line.elements();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].verb, Verb::line);
    EXPECT_NEAR(second[1].to.x, 300, 1e-9);
    // The area closes the line along the bottom edge.
    const auto& area = plot.series[0].curves[1].area.elements();
    ASSERT_EQ(area.size(), 5u);
    EXPECT_EQ(area[2].to, (CanvasPoint{300, 160}));
    EXPECT_EQ(area[3].to.y, 160);
    EXPECT_EQ(area[4].verb, Verb::close);
}

TEST(ProcessEnergyPlotTest, IdleTimeHiddenDrawsOneCurveOverTheCollapsedAxis) {
    const auto plot = plotOf(gapInputs(), false);
    EXPECT_TRUE(plot.gaps.empty());
    ASSERT_EQ(plot.series[0].curves.size(), 1u);
    const auto& line = plot.series[0].curves[0].line.elements();
    ASSERT_EQ(line.size(), 5u);
    // Five points, smoothed with window 3: Safari's 2, 3, 2, 1, 2 become 2.5, 7/3, 2, 5/3, 1.5.
    EXPECT_NEAR(line[1].to.y, 160 - 160 * (7 / 3.0) / 4, 1e-9);
    EXPECT_NEAR(line[4].to.y, 160 - 160 * 1.5 / 4, 1e-9);
    // The 1200 s gap keeps one typical interval (60 s): 240 s of axis in all.
    EXPECT_NEAR(line[2].to.x, 300 * 120 / 240.0, 1e-9);
    EXPECT_NEAR(line[3].to.x, 300 * 180 / 240.0, 1e-9);
}

TEST(ProcessEnergyPlotTest, DrawsInOrderWithoutText) {
    RecordingCanvas canvas(Appearance::dark);
    plotOf(gapInputs(), true).draw(canvas);
    ProcessEnergyPlot::drawHoverLine(canvas, 120, 160);
    const auto lines = canvas.all<RecordingCanvas::Line>();
    // Grid: 5 horizontal (0…4 W at a 3 W maximum), 5 vertical; 5 bottom ticks; the hover line.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].from, (CanvasPoint{0, 160}));
    EXPECT_EQ(lines[0].style.opacity, 0.12);
    EXPECT_EQ(lines[5].from, (CanvasPoint{0, 0}));
    EXPECT_EQ(lines[10].from, (CanvasPoint{0, 160}));
    EXPECT_EQ(lines[10].to, (CanvasPoint{0, 156}));
    EXPECT_EQ(lines[10].style.opacity, 0.175);
    EXPECT_EQ(lines[15].from, (CanvasPoint{120, 0}));
    EXPECT_EQ(lines[15].style.dash, (Dash{4, 3}));
    EXPECT_EQ(lines[15].style.opacity, 0.25);
    const auto strokes = canvas.all<RecordingCanvas::StrokedPath>();
    // The hatch's diagonals, then one line per segment of each series.
    ASSERT_EQ(strokes.size(), 1u + 4u);
    EXPECT_EQ(strokes[1].style.width, 1.5);
    const auto fills = canvas.all<RecordingCanvas::FilledPath>();
    // Background, hatch fill, four areas.
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(fills[0].opacity, 0.12);
    EXPECT_EQ(fills[2].opacity, 0.08);
    EXPECT_TRUE(canvas.all<RecordingCanvas::Text>().empty());
}

TEST(ProcessEnergyPlotTest, PlaceholderDrawsTheFixedGrid) {
    RecordingCanvas canvas(Appearance::light);
    ProcessEnergyPlot::drawPlaceholder(canvas, kSize);
    const auto fills = canvas.all<RecordingCanvas::FilledPath>();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].opacity, 0.04);
    const auto lines = canvas.all<RecordingCanvas::Line>();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].from.y, 160 - 160 * (0.5 / 1.5));
    EXPECT_EQ(lines[3].from.y, 0);
    EXPECT_EQ(lines[0].style.opacity, 0.10);
    // A model without consumers makes an empty plot.
    const auto empty = plotOf({}, true);
    EXPECT_TRUE(empty.series.empty());
    EXPECT_TRUE(empty.gridYs.empty());
}

// A long series keeps one point per half point of width: its path grows with the plot, not with
// the series, and still runs from the first to the last point.
TEST(ProcessEnergyPlotTest, LongSeriesKeepOnePointPerColumn) {
    ProcessEnergyChartInputs inputs;
    inputs.data = {{"Safari", test::evenPoints(0, 1, 20000, [](int i) { return 1 + (i % 7); })}};
    const auto plot = plotOf(inputs, true);
    ASSERT_EQ(plot.series.size(), 1u);
    ASSERT_EQ(plot.series[0].curves.size(), 1u);
    const auto& line = plot.series[0].curves[0].line.elements();
    EXPECT_LE(line.size(), 2 * kSize.width + 2);
    EXPECT_GE(line.size(), kSize.width);
    EXPECT_NEAR(line.front().to.x, 0, 1e-9);
    EXPECT_NEAR(line.back().to.x, kSize.width, 1e-9);
}

}  // namespace
}  // namespace pelmox
