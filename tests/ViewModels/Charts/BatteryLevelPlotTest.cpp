/*
 * Lays out the battery level chart on a small canvas and checks both the resulting geometry and
 * the drawing calls made from it. BatteryLevelPlot::make turns a chart model and a size into
 * points, runs and lines, and draw then sends these to a canvas. A RecordingCanvas keeps the calls
 * in order, so the tests find a shape by its index and a new call shifts the ones after it.
 * Heights grow downwards: 100 percent lies at the top and the scale's lowest value at the bottom.
 * The last test calls the hatching functions directly, without a plot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/ChartSamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/BatteryLevelPlot.h"
#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

using test::chartSample;
using test::forecastLine;
using PlotRun = BatteryLevelPlot::Run;
using Recording = RecordingCanvas;

// With a height of 100, a share of the scale reads directly as a distance, and a fifth of the
// width kept for forecasts leaves 160.
constexpr CanvasSize kSize{200, 100};
constexpr double kPlotNaN = std::numeric_limits<double>::quiet_NaN();

BatteryLevelPlot plotOf(std::vector<PowerSample> samples, bool showIdleTime = true,
                        BatteryLevelChartInputs inputs = {}) {
    // Overwrites whatever samples the given inputs hold, so callers use inputs just for a charge
    // limit or forecasts.
    inputs.samples = PowerSampleList(samples);
    // The model is a temporary that ends with this statement, so the returned plot must not keep
    // references into it.
    return BatteryLevelPlot::make(BatteryLevelChartModel(inputs, showIdleTime), kSize);
}

// The gap flag belongs to the sample on the far side of an idle stretch and describes the segment
// leading to it.
PowerSample charging(double seconds, double pct, bool gap = false) {
    return chartSample(seconds, pct, true, true, gap);
}
PowerSample onBattery(double seconds, double pct, bool gap = false) {
    return chartSample(seconds, pct, false, false, gap);
}

// A run names its phase and its first and last sample, both included. A segment is drawn when the
// level changes by at most 2.5 percent per minute, and it takes the phase of its later sample. At
// a phase switch both runs therefore share a point: with the switch at sample 2, green covers 0 to
// 1 and red starts at 1.
TEST(BatteryLevelPlotTest, BreaksAndPhaseRuns) {
    struct Case {
        const char* name;
        std::vector<PowerSample> samples;
        bool showIdleTime;
        std::vector<PlotRun> runs;
    };
    constexpr auto green = PhaseSegment::pluggedCharging;
    constexpr auto red = PhaseSegment::onBattery;
    // Times under a second count as one second. A rise of 0.04 then means 2.4 per minute and is
    // joined, although over the real half second it would be 4.8; a rise of 0.06 means 3.6 and
    // breaks the line.
    const Case cases[] = {
        {"rise of 4 per minute: no line", {charging(0, 50), charging(30, 52)}, true, {}},
        {"fall of 2 per minute: joined", {onBattery(0, 50), onBattery(30, 49)}, true, {{red, 0, 1}}},
        {"fall of exactly 2.5 per minute: joined", {onBattery(0, 50), onBattery(60, 47.5)}, true,
         {{red, 0, 1}}},
        {"half a second counts as one", {charging(0, 50), charging(0.5, 50.04)}, true,
         {{green, 0, 1}}},
        {"half a second, too steep", {charging(0, 50), charging(0.5, 50.06)}, true, {}},
        {"phase switch shares the boundary point",
         {charging(0, 50), charging(60, 51), onBattery(120, 50.5), onBattery(180, 50)}, true,
         {{green, 0, 1}, {red, 1, 3}}},
        {"shown gap breaks the line",
         {onBattery(0, 60), onBattery(60, 59), onBattery(3600, 58, true), onBattery(3660, 57)}, true,
         {{red, 0, 1}, {red, 2, 3}}},
        {"hidden gap is joined",
         {onBattery(0, 60), onBattery(60, 59), onBattery(3600, 58, true), onBattery(3660, 57)}, false,
         {{red, 0, 3}}},
        {"unreadable sample drawn nowhere",
         {onBattery(0, 60), onBattery(60, 59), onBattery(120, kPlotNaN), onBattery(180, 58),
          onBattery(240, 57.5)},
         true, {{red, 0, 1}, {red, 3, 4}}},
        {"sample between two jumps belongs to no run",
         {charging(0, 50), charging(60, 50), charging(120, 60), charging(180, 70)}, true,
         {{green, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs keep the original sample indices even after an unreadable sample, which is why the
        // second run in that row starts at 3 and not at 2.
        EXPECT_EQ(plotOf(c.samples, c.showIdleTime).runs, c.runs);
    }
}

// The lowest reading is 40, so the scale runs from 30 to 100 and the reading at 40 lies 10/70 of
// the height above the bottom. Horizontal positions follow time: 600 of 1200 s is half the width.
TEST(BatteryLevelPlotTest, PointsSitOnTheScaleAndNeverAboveTheTopInset) {
    const auto plot = plotOf({charging(0, 40), charging(600, 70), charging(1200, 100)});
    ASSERT_EQ(plot.points.size(), 3u);
    EXPECT_DOUBLE_EQ(plot.yMin, 30);
    EXPECT_DOUBLE_EQ(plot.plotWidth, 200);
    EXPECT_DOUBLE_EQ(plot.points[0].x, 0);
    EXPECT_NEAR(plot.points[0].y, 100 - 100 * 10.0 / 70, 1e-9);
    EXPECT_DOUBLE_EQ(plot.points[1].x, 100);
    EXPECT_NEAR(plot.points[1].y, 100 - 100 * 40.0 / 70, 1e-9);
    EXPECT_DOUBLE_EQ(plot.points[2].x, 200);
    // The inset of 0.75 is half the 1.5 width of the drawn line, so the stroke at full charge is
    // not cut by the canvas edge.
    EXPECT_DOUBLE_EQ(plot.points[2].y, 0.75);  // 100 % is drawn just below the edge

    // A single sample spans no time and gives no horizontal scale, so no point is made for it.
    EXPECT_TRUE(plotOf({charging(0, 40)}).points.empty());
    EXPECT_TRUE(plotOf({}).points.empty());
}

TEST(BatteryLevelPlotTest, ChargeLimitLineOnlyForAPercentage) {
    struct Case {
        std::optional<int> limit;
        std::optional<double> y;
    };
    // yMin 40: y = 100 − 100 × (limit − 40) / 60, not clamped.
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {-5, std::nullopt},  {101, std::nullopt},
        {0, 100 + 100 * 40.0 / 60},   {100, 0},            {80, 100 - 100 * 40.0 / 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.value_or(-1000));
        BatteryLevelChartInputs inputs;
        inputs.inferredChargeLimit = c.limit;
        const auto plot = plotOf({charging(0, 50), charging(60, 51)}, true, inputs);
        ASSERT_EQ(plot.chargeLimitY.has_value(), c.y.has_value());
        if (c.y) {
            EXPECT_NEAR(*plot.chargeLimitY, *c.y, 1e-9);
        }
    }
}

TEST(BatteryLevelPlotTest, ForecastLinesExtendTheLastReadingAlongEachSlope) {
    const std::vector<PowerSample> samples{onBattery(0, 60), onBattery(1800, 55), onBattery(3600, 50)};
    struct Case {
        const char* name;
        std::optional<ForecastSeries> pelmox;
        std::optional<ForecastSeries> system;
        double plotWidth;
        // End percentages of the lines drawn, system first.
        std::vector<double> endPcts;
    };
    // Room for a forecast and a line for it are decided separately. A last point after 3600 s
    // narrows the plot to 160 even if no slope can be found: from a single point, from a last
    // point earlier than the first, or from a value that is not a number.
    const Case cases[] = {
        {"both", forecastLine({{3600, 50}, {7200, 40}}, "p"), forecastLine({{0, 60}, {7200, 30}}, "s"),
         160, {50 - 900 * 30.0 / 7200, 50 - 900 * 10.0 / 3600}},
        {"no forward forecast: full width and no line",
         forecastLine({{0, 60}, {3600, 50}}, "p"), std::nullopt, 200, {}},
        {"one point draws nothing, the other still draws",
         forecastLine({{3600, 50}, {3600, 50}}, "p"), forecastLine({{3000, 51}, {4200, 49}}, "s"), 160,
         {50 - 900 * 2.0 / 1200}},
        {"single point", forecastLine({{7200, 40}}, "p"), std::nullopt, 160, {}},
        {"last before first", forecastLine({{9000, 40}, {3700, 45}, {8000, 45}}, "p"), std::nullopt,
         160, {}},
        {"not a number", forecastLine({{3600, 50}, {7200, kPlotNaN}}, "p"), std::nullopt, 160, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatteryLevelChartInputs inputs;
        inputs.pelmoxForecast = c.pelmox;
        inputs.systemForecast = c.system;
        const auto plot = plotOf(samples, true, inputs);
        EXPECT_DOUBLE_EQ(plot.plotWidth, c.plotWidth);
        // The count has to stop the test on a mismatch, since the loop below indexes the lines by
        // the expected number.
        ASSERT_EQ(plot.forecastLines.size(), c.endPcts.size());
        for (std::size_t i = 0; i < c.endPcts.size(); ++i) {
            // The anchor is the last point; a quarter of the 3600 s span lies to its right.
            EXPECT_DOUBLE_EQ(plot.forecastLines[i].from.x, 160);
            EXPECT_DOUBLE_EQ(plot.forecastLines[i].from.y, plot.points.back().y);
            EXPECT_DOUBLE_EQ(plot.forecastLines[i].to.x, 200);
            EXPECT_NEAR(plot.forecastLines[i].to.y, plot.yForPct(c.endPcts[i]), 1e-9);
        }
    }
}

// Charging, an idle half hour, then on battery, with a charge limit and both forecasts.
BatteryLevelPlot recordedFixture(Recording& canvas) {
    // The lowest reading is 50, so the scale runs from 40 to 100, and the 2040 s of history fill
    // 160 of the 200 wide canvas. The sample at 1920 s carries the gap flag and sits 1800 s after
    // the one before it. The plot is returned as well so that recorded shapes can be compared with
    // its points.
    BatteryLevelChartInputs inputs;
    inputs.samples = PowerSampleList(std::vector<PowerSample>{
        charging(0, 50), charging(60, 51), charging(120, 52), chartSample(1920, 52, true, false, true),
        onBattery(1980, 51.5), onBattery(2040, 51)});
    inputs.inferredChargeLimit = 80;
    inputs.pelmoxForecast = forecastLine({{2040, 51}, {5640, 41}}, "Empty in 10h");
    inputs.systemForecast = forecastLine({{2040, 51}, {9240, 41}}, "Empty in 20h");
    const auto plot = BatteryLevelPlot::make(BatteryLevelChartModel(inputs, true), kSize);
    plot.draw(canvas);
    return plot;
}

TEST(BatteryLevelPlotTest, RecordsTheDrawingInPaintingOrder) {
    Recording canvas(Appearance::dark);
    const auto plot = recordedFixture(canvas);
    const auto& ops = canvas.operations;
    // The sixteen operations are three reference lines, the top line, the charge limit, five for
    // the hatched gap, a line and an area for each of two runs, and two forecasts. The fixed
    // indices below depend on this order.
    ASSERT_EQ(ops.size(), 16u);

    const Color& secondary = SystemColors::secondary();
    // Both the index and the expected kind are checked: at throws past the end, and std::get
    // throws if another kind of operation was recorded there, so a changed order fails the test.
    const auto line = [&](std::size_t i) { return std::get<Recording::Line>(ops.at(i)); };
    const Dash shortDash{2, 3};
    const Dash longDash{4, 3};
    // Reference lines at 75, 50 and 25 % of the height; the middle one solid.
    const double ys[] = {75, 50, 25};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(line(i).from, (CanvasPoint{0, ys[i]}));
        EXPECT_EQ(line(i).to, (CanvasPoint{200, ys[i]}));
        EXPECT_EQ(line(i).style.color, secondary);
        EXPECT_DOUBLE_EQ(line(i).style.width, 0.5);
        EXPECT_DOUBLE_EQ(line(i).style.opacity, i == 1 ? 0.2 : 0.1);
        EXPECT_EQ(line(i).style.dash, i == 1 ? std::nullopt : std::optional(shortDash));
    }
    // The line for 100 percent lies a quarter below the canvas edge and not on it, so half of a
    // thin stroke is not lost.
    EXPECT_EQ(line(3).from, (CanvasPoint{0, 0.25}));
    EXPECT_EQ(line(3).style.dash, shortDash);
    EXPECT_DOUBLE_EQ(line(3).style.opacity, 0.2);
    // The charge limit at 80 % on a 40…100 scale.
    EXPECT_NEAR(line(4).from.y, 100 - 100 * 40.0 / 60, 1e-9);
    EXPECT_EQ(line(4).style.color, ThemeColors::blue());
    EXPECT_DOUBLE_EQ(line(4).style.opacity, 0.4);
    EXPECT_EQ(line(4).style.dash, longDash);

    // The idle half hour hatched from sample 2 to sample 3, in the dark appearance's white.
    const auto gapFill = std::get<Recording::FilledPath>(ops.at(5));
    // The gap spans 120 s to 1920 s, about 9.4 to 150.6 across, and the full height whatever the
    // readings are.
    const CanvasRect gap{plot.points[2].x, 0, plot.points[3].x - plot.points[2].x, 100};
    CanvasPath gapRect;
    gapRect.addRect(gap);
    EXPECT_EQ(gapFill.path, gapRect);
    EXPECT_DOUBLE_EQ(gapFill.opacity, 0.1);
    // The clip is set inside a save and restore pair. Without the restore, the runs and forecasts
    // drawn next would be cut to the gap's rectangle.
    EXPECT_TRUE(std::holds_alternative<Recording::Save>(ops.at(6)));
    EXPECT_EQ(std::get<Recording::Clip>(ops.at(7)).rect, gap);
    EXPECT_DOUBLE_EQ(std::get<Recording::StrokedPath>(ops.at(8)).style.opacity, 0.12);
    EXPECT_TRUE(std::holds_alternative<Recording::Restore>(ops.at(9)));

    // Green through samples 0…2, then red from the gap's far side on; each line, then its area.
    const struct {
        std::size_t op;
        int first, end;
        const Color& color;
    } runs[] = {{10, 0, 2, ThemeColors::green()}, {12, 3, 5, ThemeColors::red()}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.op);
        const auto stroked = std::get<Recording::StrokedPath>(ops.at(run.op));
        EXPECT_EQ(stroked.style.color, run.color);
        EXPECT_DOUBLE_EQ(stroked.style.width, 1.5);
        EXPECT_EQ(stroked.style.dash, std::nullopt);
        EXPECT_EQ(stroked.style.join, LineJoin::miter);
        EXPECT_DOUBLE_EQ(stroked.style.miterLimit, 10);
        const auto& elements = stroked.path.elements();
        ASSERT_EQ(elements.size(), static_cast<std::size_t>(run.end - run.first + 1));
        EXPECT_EQ(elements.front().to, plot.points[run.first]);
        EXPECT_EQ(elements.back().to, plot.points[run.end]);

        const auto area = std::get<Recording::FilledPath>(ops.at(run.op + 1));
        EXPECT_EQ(area.color, run.color);
        EXPECT_DOUBLE_EQ(area.opacity, 0.15);
        const auto& outline = area.path.elements();
        // The area repeats the line's points and then adds three elements: the bottom corner under
        // the last point, the one under the first, and the close.
        ASSERT_EQ(outline.size(), elements.size() + 3);
        EXPECT_EQ(outline[elements.size()].to, (CanvasPoint{plot.points[run.end].x, 100}));
        EXPECT_EQ(outline[elements.size() + 1].to, (CanvasPoint{plot.points[run.first].x, 100}));
        EXPECT_EQ(outline.back().verb, CanvasPath::Verb::close);
    }

    // The system's forecast, then the application's, from the last point to the right edge.
    const double horizon = 40 / (160.0 / 2040);
    const double ends[] = {51 - horizon * 10 / 7200, 51 - horizon * 10 / 3600};
    const Color* colors[] = {&ThemeColors::teal(), &ThemeColors::forecast()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Forecasts come after the runs and areas, so they are painted over them where they meet
        // at the last point.
        const auto forecast = line(14 + i);
        EXPECT_EQ(forecast.from, plot.points.back());
        EXPECT_DOUBLE_EQ(forecast.from.x, 160);
        EXPECT_DOUBLE_EQ(forecast.to.x, 200);
        EXPECT_NEAR(forecast.to.y, 100 - 100 * (ends[i] - 40) / 60, 1e-9);
        EXPECT_EQ(forecast.style.color, *colors[i]);
        EXPECT_DOUBLE_EQ(forecast.style.opacity, 1);
        EXPECT_DOUBLE_EQ(forecast.style.width, 1.5);
        EXPECT_EQ(forecast.style.dash, longDash);
    }
}

TEST(BatteryLevelPlotTest, NothingDrawnWithFewerThanTwoSamples) {
    for (const auto& samples : {std::vector<PowerSample>{}, std::vector<PowerSample>{charging(0, 50)}}) {
        Recording canvas;
        BatteryLevelChartInputs inputs;
        inputs.samples = PowerSampleList(samples);
        // A charge limit is set on purpose: it would give a line of its own, yet nothing may be
        // drawn, not even the reference lines, until there are two samples.
        inputs.inferredChargeLimit = 80;
        BatteryLevelPlot::make(BatteryLevelChartModel(inputs, true), kSize).draw(canvas);
        EXPECT_TRUE(canvas.operations.empty());
    }
}

TEST(ChartGapPatternTest, HatchFillsAndStrokesDiagonalsInsideTheRectangle) {
    Recording narrow;
    // A strip only 2 wide is too narrow to hatch and gets no fill either. In the next call the
    // spacing is 0, with which the diagonals could not advance, so that draws nothing too.
    ChartGapPattern::drawHatch(narrow, {10, 0, 2, 50}, false, 6, 0.5);
    ChartGapPattern::drawHatch(narrow, {10, 0, 5, 50}, false, 0, 0.5);
    EXPECT_TRUE(narrow.operations.empty());

    Recording canvas(Appearance::light);
    ChartGapPattern::drawHatch(canvas, {10, 5, 2.5, 10}, false, 6, 0.5);
    // The five operations are the fill, save, clip, diagonals and restore, the same group a plot
    // records for its gap.
    ASSERT_EQ(canvas.operations.size(), 5u);
    const auto fill = std::get<Recording::FilledPath>(canvas.operations[0]);
    EXPECT_EQ(fill.color.light(), RGBAColor::fromWhite(0));
    EXPECT_DOUBLE_EQ(fill.opacity, 0.08);
    EXPECT_EQ(std::get<Recording::Clip>(canvas.operations[2]).rect, (CanvasRect{10, 5, 2.5, 10}));
    const auto stroke = std::get<Recording::StrokedPath>(canvas.operations[3]);
    EXPECT_DOUBLE_EQ(stroke.style.opacity, 0.1);
    EXPECT_DOUBLE_EQ(stroke.style.width, 0.5);
    // Offsets 0, 6 and 12 lie below width + height 12.5: three diagonals rising at 45°.
    const auto& elements = stroke.path.elements();
    // Each diagonal is a move and a line. At offset d it runs from x + d - height on the bottom
    // edge to x + d on the top edge: for d = 6, from (6, 15) to (16, 5). The ends lie outside the
    // rectangle, so the clip is what keeps the hatch inside.
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(elements[0].to, (CanvasPoint{0, 15}));
    EXPECT_EQ(elements[1].to, (CanvasPoint{10, 5}));
    EXPECT_EQ(elements[2].to, (CanvasPoint{6, 15}));
    EXPECT_EQ(elements[3].to, (CanvasPoint{16, 5}));
    EXPECT_EQ(elements[5].to, (CanvasPoint{22, 5}));

    // Several gaps: one fill of all the rectangles and one stroke of all their diagonals, cut at
    // their edges; a narrow one is left out, and a single one is hatched as above.
    Recording many(Appearance::dark);
    ChartGapPattern::drawHatches(many, {{10, 5, 2.5, 10}, {40, 5, 1, 10}, {60, 5, 2.5, 10}}, true, 6, 0.5);
    // With several gaps there is no save, clip or restore, so the number of operations does not
    // grow with the number of gaps. The diagonals must then end on the edges by themselves.
    ASSERT_EQ(many.operations.size(), 2u);
    const auto fills = std::get<Recording::FilledPath>(many.operations[0]);
    EXPECT_EQ(fills.color.dark(), RGBAColor::fromWhite(1));
    EXPECT_DOUBLE_EQ(fills.opacity, 0.1);
    // A rectangle takes five path elements, so ten shows that the one only 1 wide was left out of
    // the fill.
    EXPECT_EQ(fills.path.elements().size(), 2 * 5u);  // two rectangles
    const auto diagonals = std::get<Recording::StrokedPath>(many.operations[1]);
    EXPECT_DOUBLE_EQ(diagonals.style.opacity, 0.12);
    // Each rectangle's diagonals from its left or bottom edge to its right edge; the one at
    // offset 0 only touches the top-left corner and is left out.
    const auto& cut = diagonals.path.elements();
    // Along a diagonal x + y is constant. At offset 6 the sum is 21, so it enters the left edge at
    // (10, 11) and leaves the right edge at (12.5, 8.5). At offset 12 the sum is 27, so it starts
    // on the bottom edge at (12, 15). That makes two diagonals of two elements for each rectangle.
    ASSERT_EQ(cut.size(), 2 * 4u);
    EXPECT_EQ(cut[0].to, (CanvasPoint{10, 11}));
    EXPECT_EQ(cut[1].to, (CanvasPoint{12.5, 8.5}));
    EXPECT_EQ(cut[2].to, (CanvasPoint{12, 15}));
    EXPECT_EQ(cut[3].to, (CanvasPoint{12.5, 14.5}));
    // The next diagonal already belongs to the rectangle at 60, so the narrow one at 40 added
    // none.
    EXPECT_EQ(cut[4].to, (CanvasPoint{60, 11}));
    Recording single(Appearance::light);
    // Narrow rectangles are dropped before the choice of method: two are given, one remains, and
    // that one is drawn with a clip and the same uncut diagonals as a direct call.
    ChartGapPattern::drawHatches(single, {{10, 5, 2.5, 10}, {40, 5, 1, 10}}, false, 6, 0.5);
    ASSERT_EQ(single.operations.size(), 5u);
    EXPECT_EQ(std::get<Recording::Clip>(single.operations[2]).rect, (CanvasRect{10, 5, 2.5, 10}));
    EXPECT_EQ(std::get<Recording::StrokedPath>(single.operations[3]).path, stroke.path);
}

}  // namespace
}  // namespace pelmox
