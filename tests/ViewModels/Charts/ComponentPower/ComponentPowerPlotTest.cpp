/*
 * Checks how samples become a drawing: which stretches of a series are joined, how dense points
 * are reduced, and which strokes, fills and grid lines end up on a recording canvas. Samples go
 * into a chart model, the plot computes shapes from the model for one canvas size, and draw sends
 * them to the canvas. Outlines and stacked bands share the time axis but treat missing values
 * differently. The model keeps its derived values between plots, and two tests count derivations
 * to show when they are redone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

#include "Support/ChartSamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartPlotFrame.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerPlot.h"
#include "ViewModels/Drawing/RecordingCanvas.h"

namespace pelmox {
namespace {

using test::componentSample;
using test::ComponentWatts;
using PlotModel = ComponentPowerChartModel;
using ChartRuns::IndexRun;
using PathVerb = CanvasPath::Verb;

constexpr CanvasSize kComponentPlotSize{208, 108};  // plot height 100
const std::optional<double> kPlotNone;

// `count` samples a minute apart, gaps before the given indices.
std::vector<PowerSample> minuteSamplesOf(int count, std::vector<int> gapsBefore = {},
                                         ComponentWatts watts = {0.5, 1.5, 1, 0.5, 0.5}) {
    // The default watts make cpu 2, gpu 1, ane 0.5 and ram 0.5. Outlines peak at 2 and are lifted
    // to the 4 W floor of the scale, while the stack sums to exactly 4, so in both modes one watt
    // is 25 units high.
    std::vector<PowerSample> samples;
    for (int i = 0; i < count; ++i) {
        const bool gap = std::find(gapsBefore.begin(), gapsBefore.end(), i) != gapsBefore.end();
        samples.push_back(componentSample(60.0 * i, watts, -10, kPlotNone, false, gap));
    }
    return samples;
}

PlotModel plotModelOf(std::vector<PowerSample> samples, PlotModel::Settings settings = {}) {
    PlotModel model;
    model.setSettings(settings);
    ComponentPowerChartInputs inputs;
    inputs.samples = PowerSampleList(samples);
    model.setInputs(std::move(inputs));
    return model;
}

std::vector<PathVerb> verbsOf(const CanvasPath& path) {
    std::vector<PathVerb> found;
    for (const auto& element : path.elements()) found.push_back(element.verb);
    return found;
}

TEST(ComponentPowerPlotTest, RunsBreakAtGapsAndMissingValues) {
    const std::optional<double> v = 1.0;
    struct Case {
        const char* name;
        std::size_t count;
        std::vector<bool> gapFlags;
        bool showIdleTime;
        std::vector<std::optional<double>> values;  // empty: bands, every value counts
        std::vector<IndexRun> runs;
    };
    std::vector<bool> gapAt11(14, false);
    gapAt11[11] = true;
    std::vector<bool> gapsAt10And11 = gapAt11;
    gapsAt10And11[10] = true;
    // A shown gap cuts before and after the sample at its start, and a run needs at least two
    // samples. With a flag at 11, sample 10 therefore stands alone and is dropped; flags at 10 and
    // 11 isolate both 9 and 10. A hidden gap cuts nothing. For outlines, a value that is absent,
    // not a number or beyond the end of a short list cuts as well.
    const Case cases[] = {
        {"gap shown: the sample at its start is in no run", 14, gapAt11, true, {}, {{0, 9}, {11, 13}}},
        {"gap hidden: one run across it", 14, gapAt11, false, {}, {{0, 13}}},
        {"two adjacent gaps", 14, gapsAt10And11, true, {}, {{0, 8}, {11, 13}}},
        {"gap after the first sample", 4, {false, true, false, false}, true, {}, {{1, 3}}},
        {"gap before the last sample", 4, {false, false, false, true}, true, {}, {{0, 1}}},
        {"missing value breaks an outline", 5, {}, true, {v, v, kPlotNone, v, v}, {{0, 1}, {3, 4}}},
        {"a value alone is drawn in no run", 5, {}, true, {v, kPlotNone, v, kPlotNone, v}, {}},
        {"not a number breaks too", 4, {}, true, {v, v, std::numeric_limits<double>::quiet_NaN(), v}, {{0, 1}}},
        {"missing value at a break index",
         6,
         {false, false, false, true, false, false},
         true,
         {v, v, kPlotNone, v, v, v},
         {{0, 1}, {3, 5}}},
        {"fewer values than samples", 6, {}, true, {v, v, v}, {{0, 2}}},
        {"one sample", 1, {}, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto breaks = ChartRuns::gapBreaks(c.gapFlags, c.showIdleTime);
        const auto runs =
            c.values.empty() ? ChartRuns::runs(c.count, breaks) : ChartRuns::runs(c.count, breaks, c.values);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(ComponentPowerPlotTest, DensePointsAreThinnedToTheirColumnsExtremes) {
    struct Case {
        const char* name;
        std::vector<CanvasPoint> points;
        std::vector<CanvasPoint> kept;
    };
    // Each column, 0.5 wide, keeps its first, highest, lowest and last point, in their original
    // order and without duplicates. In the second case (0.3, 6) is none of these and goes, while
    // 0.6 opens a new column. Keeping the extremes lets a short spike survive the thinning.
    const Case cases[] = {
        {"one point per column: all kept",
         {{0, 5}, {0.5, 9}, {1, 1}, {1.5, 4}, {2, 2}},
         {{0, 5}, {0.5, 9}, {1, 1}, {1.5, 4}, {2, 2}}},
        {"first, highest, lowest and last of a column",
         {{0, 5}, {0.1, 9}, {0.2, 1}, {0.3, 6}, {0.4, 4}, {0.6, 3}},
         {{0, 5}, {0.1, 9}, {0.2, 1}, {0.4, 4}, {0.6, 3}}},
        {"extremes in their order",
         {{0, 5}, {0.1, 1}, {0.2, 2}, {0.3, 9}, {0.4, 4}},
         {{0, 5}, {0.1, 1}, {0.3, 9}, {0.4, 4}}},
        {"an extreme at an end is kept once",
         {{0, 9}, {0.1, 3}, {0.2, 4}, {0.3, 1}, {0.4, 2}, {0.5, 2}},
         {{0, 9}, {0.3, 1}, {0.4, 2}, {0.5, 2}}},
        {"a flat column keeps its ends", {{0, 3}, {0.1, 3}, {0.2, 3}, {0.3, 3}, {0.4, 3}}, {{0, 3}, {0.4, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChartRuns::thinnedToColumns(c.points, 0.5), c.kept);
    }
    EXPECT_EQ(ChartRuns::thinnedToColumns({{0, 1}, {0.1, 2}, {0.2, 3}, {0.3, 4}, {0.4, 5}}, 0).size(), 5u);
    // Columns of any width, left of zero too: the one from −0.6 to −0.3 is thinned, the next one
    // starts at −0.3.
    const std::vector<CanvasPoint> leftOfZero = {{-0.55, 5}, {-0.5, 9}, {-0.45, 1}, {-0.4, 6}, {-0.35, 4}, {-0.2, 3}};
    EXPECT_EQ(ChartRuns::thinnedToColumns(leftOfZero, 0.3),
              (std::vector<CanvasPoint>{{-0.55, 5}, {-0.5, 9}, {-0.45, 1}, {-0.35, 4}, {-0.2, 3}}));

    // Ten thousand samples across a plot 208 wide: a few points per column, the peaks kept.
    std::vector<PowerSample> samples;
    for (int i = 0; i < 10000; ++i) {
        // One sample reaches 3.5 W against 2 W for the rest; a thinning that merely took points at
        // regular intervals could lose it.
        samples.push_back(componentSample(i, {0.5, 1.5 + (i == 4321 ? 1.5 : 0), 1, 0.5, 0.5}));
    }
    const auto plot = ComponentPowerPlot::make(plotModelOf(samples), kComponentPlotSize);
    const auto& cpu = plot.shapes.back();
    ASSERT_EQ(cpu.paths.size(), 1u);
    // At half a unit per column the plot has 208 / 0.5 = 416 columns with up to four points each,
    // plus a small margin.
    EXPECT_LE(cpu.paths[0].elements().size(), 4u * 416 + 4);
    // y grows downwards, so the peak is the smallest y of the path.
    double top = kComponentPlotSize.height;
    for (const auto& element : cpu.paths[0].elements()) top = std::min(top, element.to.y);
    EXPECT_DOUBLE_EQ(top, plot.yFor(3.5));
}

TEST(ComponentPowerPlotTest, GapIsHatchedAndBreaksEverySeries) {
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "stacked" : "outlines");
        const auto shown =
            ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(14, {11}), {true, stacked, true}), kComponentPlotSize);
        ASSERT_EQ(shown.xs.size(), 14u);
        ASSERT_EQ(shown.hatchedGaps.size(), 1u);
        // Fourteen samples make 13 intervals of 208 / 13 = 16, so the hatching starts at 160 and
        // is 16 wide. It covers the full height of 108, including the strip below the plot.
        EXPECT_EQ(shown.hatchedGaps[0],
                  (CanvasRect{shown.xs[10], 0, shown.xs[11] - shown.xs[10], kComponentPlotSize.height}));
        ASSERT_EQ(shown.shapes.size(), 4u);
        for (const auto& shape : shown.shapes) {
            EXPECT_EQ(shape.runs, (std::vector<IndexRun>{{0, 9}, {11, 13}})) << shape.id;
            EXPECT_EQ(shape.paths.size(), 2u);
        }

        const auto hidden = ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(14, {11}), {false, stacked, true}),
                                                     kComponentPlotSize);
        EXPECT_TRUE(hidden.hatchedGaps.empty());
        for (const auto& shape : hidden.shapes) EXPECT_EQ(shape.runs, (std::vector<IndexRun>{{0, 13}}));
        // The collapsed gap keeps one minute of axis: the samples stay evenly spaced.
        EXPECT_DOUBLE_EQ(hidden.xs[13], kComponentPlotSize.width);
        // The flagged interval is as long as the typical one, so hiding it changes the runs and
        // the hatching but not the positions.
        EXPECT_NEAR(hidden.xs[11] - hidden.xs[10], kComponentPlotSize.width / 13, 1e-9);
    }
}

TEST(ComponentPowerPlotTest, OutlinesFromTheLastSeriesToTheFirst) {
    // cpu 2, gpu 1, ane 0.5, ram 0.5 W; scale 4 W over a plot 100 high.
    const auto samples = minuteSamplesOf(4);
    struct Case {
        bool smoothed;
        std::vector<PathVerb> verbs;
    };
    const Case cases[] = {
        {false, {PathVerb::move, PathVerb::line, PathVerb::line, PathVerb::line}},
        {true, {PathVerb::move, PathVerb::cubic, PathVerb::cubic, PathVerb::cubic}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothed ? "smoothed" : "straight");
        const auto plot = ComponentPowerPlot::make(plotModelOf(samples, {true, false, c.smoothed}), kComponentPlotSize);
        std::vector<std::string> order;
        for (const auto& shape : plot.shapes) order.push_back(shape.id);
        // Shapes are drawn in this order, so cpu, the first series, is painted last and lies on
        // top.
        EXPECT_EQ(order, (std::vector<std::string>{"ram", "ane", "gpu", "cpu"}));
        const auto& cpu = plot.shapes.back();
        ASSERT_EQ(cpu.paths.size(), 1u);
        EXPECT_EQ(verbsOf(cpu.paths[0]), c.verbs);
        // 2 W of 4 lies halfway up the plot, and the smoothed curve ends at the same point as the
        // straight line.
        EXPECT_EQ(cpu.paths[0].elements().back().to, (CanvasPoint{kComponentPlotSize.width, 50}));

        RecordingCanvas canvas;
        plot.draw(canvas);
        const auto strokes = canvas.all<RecordingCanvas::StrokedPath>();
        ASSERT_EQ(strokes.size(), 4u);
        EXPECT_EQ(strokes.back().style, (StrokeStyle{ThemeColors::blue(), 1, 1.6}));
        EXPECT_EQ(strokes.front().style.color, ThemeColors::rust());
        // Outlines are never filled; the only fill is the background.
        EXPECT_EQ(canvas.all<RecordingCanvas::FilledPath>().size(), 1u);
    }
}

TEST(ComponentPowerPlotTest, StackedBandsRestOnEachOther) {
    // At every sample cpu 2, gpu 1, ane 0.5, ram 0.5 W: ram lowest, cpu on top reaching 4 W.
    for (const bool smoothed : {false, true}) {
        SCOPED_TRACE(smoothed ? "smoothed" : "straight");
        const auto plot =
            ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(3), {true, true, smoothed}), kComponentPlotSize);
        ASSERT_EQ(plot.shapes.size(), 4u);
        const double x1 = kComponentPlotSize.width / 2;
        const double x2 = kComponentPlotSize.width;
        // ram from 0 to 0.5 W: y 100 → 87.5; cpu from 2 to 4 W: y 50 → 0. Bands stay straight.
        const std::vector<CanvasPoint> ram{{0, 100},  {0, 87.5}, {x1, 87.5}, {x2, 87.5},
                                           {x2, 100}, {x1, 100}, {0, 100},   {0, 100}};
        // A band starts at its first lower point, follows the upper edge, returns along the lower
        // edge and ends with an explicit line to the start: 1 + 3 + 3 + 1 = 8 elements. The
        // closing step is a line too, which the verb check below relies on.
        const std::vector<CanvasPoint> cpu{{0, 50}, {0, 0}, {x1, 0}, {x2, 0}, {x2, 50}, {x1, 50}, {0, 50}, {0, 50}};
        for (const auto& [shape, points] : {std::pair{plot.shapes.front(), ram}, std::pair{plot.shapes.back(), cpu}}) {
            SCOPED_TRACE(shape.id);
            ASSERT_EQ(shape.paths.size(), 1u);
            const auto& elements = shape.paths[0].elements();
            ASSERT_EQ(elements.size(), points.size());
            EXPECT_EQ(elements[0].verb, PathVerb::move);
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (i > 0) {
                    EXPECT_EQ(elements[i].verb, PathVerb::line);
                }
                EXPECT_EQ(elements[i].to, points[i]) << i;
            }
        }
        RecordingCanvas canvas;
        plot.draw(canvas);
        const auto fills = canvas.all<RecordingCanvas::FilledPath>();
        ASSERT_EQ(fills.size(), 5u);  // background, then one per band
        EXPECT_EQ(fills[1].color, ThemeColors::rust());
        EXPECT_DOUBLE_EQ(fills[1].opacity, 0.55);
        EXPECT_EQ(fills[4].color, ThemeColors::blue());
        const auto strokes = canvas.all<RecordingCanvas::StrokedPath>();
        ASSERT_EQ(strokes.size(), 4u);
        EXPECT_EQ(strokes[0].style, (StrokeStyle{ThemeColors::rust(), 1, 0.6}));
    }
}

TEST(ComponentPowerPlotTest, MissingValuesInBandsAndOutlines) {
    auto samples = minuteSamplesOf(5);
    // The missing reading counts as 0 in a stack, so the bands run on, while the gpu outline
    // breaks. In a cpu band of five samples, elements 1 to 5 are the upper edge and 6 to 10 the
    // lower edge in reverse, which makes element 8 the lower edge at sample 2.
    samples[2].gpuW.reset();
    const auto stacked = ComponentPowerPlot::make(plotModelOf(samples, {true, true, true}), kComponentPlotSize);
    const auto outlines = ComponentPowerPlot::make(plotModelOf(samples, {true, false, true}), kComponentPlotSize);
    // shapes: ram, ane, gpu, cpu
    EXPECT_EQ(stacked.shapes[2].runs, (std::vector<IndexRun>{{0, 4}}));
    EXPECT_EQ(outlines.shapes[2].runs, (std::vector<IndexRun>{{0, 1}, {3, 4}}));
    // The gap in gpu lowers the cpu band's lower edge at that sample to ane + ram (1 W).
    EXPECT_DOUBLE_EQ(stacked.shapes[3].paths[0].elements()[8].to.y, stacked.yFor(1));
}

TEST(ComponentPowerPlotTest, BackdropGridAndTicks) {
    struct Case {
        Appearance appearance;
        double background;
        double horizontal;
        double vertical;
    };
    const Case cases[] = {{Appearance::dark, 0.12, 0.12, 0.08}, {Appearance::light, 0.04, 0.14, 0.1}};
    const auto plot = ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(3)), kComponentPlotSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(isDark(c.appearance) ? "dark" : "light");
        RecordingCanvas canvas(c.appearance);
        plot.draw(canvas);
        const auto fills = canvas.all<RecordingCanvas::FilledPath>();
        ASSERT_FALSE(fills.empty());
        EXPECT_DOUBLE_EQ(fills[0].opacity, c.background);
        // Element 2 is the corner opposite the start, so the background fills the full height of
        // 108, not just the 100 of the plot.
        EXPECT_EQ(fills[0].path.elements()[2].to, (CanvasPoint{kComponentPlotSize.width, kComponentPlotSize.height}));
        const auto lines = canvas.all<RecordingCanvas::Line>();
        // Three horizontal lines, five vertical ones and five ticks are drawn in this order, which
        // the offsets 3 and 8 below rely on.
        ASSERT_EQ(lines.size(), 13u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i].from, (CanvasPoint{0, 50.0 * i}));
            EXPECT_EQ(lines[i].to, (CanvasPoint{kComponentPlotSize.width, 50.0 * i}));
            EXPECT_EQ(lines[i].style, (StrokeStyle{SystemColors::primary(), c.horizontal, 0.5}));
        }
        for (int i = 0; i < 5; ++i) {
            // The vertical lines stand at the quarters of the width, 52 apart, and do not follow
            // the samples: the three samples here lie at 0, 104 and 208.
            const double x = kComponentPlotSize.width * i / 4;
            EXPECT_EQ(lines[3 + i].from, (CanvasPoint{x, 0}));
            EXPECT_EQ(lines[3 + i].to, (CanvasPoint{x, kComponentPlotSize.height}));
            EXPECT_EQ(lines[3 + i].style, (StrokeStyle{SystemColors::primary(), c.vertical, 0.5}));
            EXPECT_EQ(lines[8 + i].from, (CanvasPoint{x, kComponentPlotSize.height}));
            EXPECT_EQ(lines[8 + i].to, (CanvasPoint{x, kComponentPlotSize.height - 4}));
            EXPECT_EQ(lines[8 + i].style, (StrokeStyle{ChartPlotFrame::axisColor(), 0.45, 1}));
        }
    }
    // Fewer than two samples: nothing at all.
    RecordingCanvas empty;
    ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(1)), kComponentPlotSize).draw(empty);
    EXPECT_TRUE(empty.operations.empty());
}

TEST(ComponentPowerPlotTest, VerticalScale) {
    const auto plot = ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(2)), kComponentPlotSize);
    // The strip below the plot takes 8 of the 108. A value maps to 100 × (1 − value / 4), so 1 W
    // is at 75 and 6 W at −50; negative values and values that are not a number are put on the
    // base line.
    EXPECT_DOUBLE_EQ(plot.plotHeight, 100);
    EXPECT_DOUBLE_EQ(plot.yFor(0), 100);
    EXPECT_DOUBLE_EQ(plot.yFor(4), 0);
    EXPECT_DOUBLE_EQ(plot.yFor(1), 75);
    EXPECT_DOUBLE_EQ(plot.yFor(-3), 100);
    EXPECT_DOUBLE_EQ(plot.yFor(std::numeric_limits<double>::quiet_NaN()), 100);
    EXPECT_DOUBLE_EQ(plot.yFor(6), -50);  // no clamp at the top
    // A height of 4 less the strip of 8 would be negative, so the plot height is held at 1.
    EXPECT_DOUBLE_EQ(ComponentPowerPlot::make(plotModelOf(minuteSamplesOf(2)), {100, 4}).plotHeight, 1);
}

// The memo hands out a derivation only while the samples' content and the idle-time setting
// stay the same.
TEST(ComponentPowerPlotTest, ChangedInnerValueWithTheSameEndsRedraws) {
    auto samples = minuteSamplesOf(6);
    PlotModel model = plotModelOf(samples);
    RecordingCanvas before;
    ComponentPowerPlot::make(model, kComponentPlotSize).draw(before);
    ASSERT_EQ(model.derivationCount(), 1u);

    // A memo that compared only the count and the end stamps would take both lists for the same
    // and show the old curve.
    samples[3].gpuW = 6.5;  // same count, same first and last stamps
    ComponentPowerChartInputs changed;
    changed.samples = PowerSampleList(samples);
    model.setInputs(changed);
    RecordingCanvas after;
    ComponentPowerPlot::make(model, kComponentPlotSize).draw(after);
    EXPECT_EQ(model.derivationCount(), 2u);
    EXPECT_EQ(model.series()[1].values[3], 6.5);
    // The new 6.5 W is now the highest single value, so the scale moves from 4 to 7 as well.
    EXPECT_DOUBLE_EQ(model.maxValue(), 7);
    // Index 2 is gpu, as the strokes run from ram to cpu.
    EXPECT_NE(before.all<RecordingCanvas::StrokedPath>()[2].path, after.all<RecordingCanvas::StrokedPath>()[2].path);
}

TEST(ComponentPowerPlotTest, RedrawsDeriveNothing) {
    auto samples = minuteSamplesOf(6, {3});
    PlotModel model = plotModelOf(samples);
    // The model is captured by reference, so each call draws its current state, and whether
    // anything is derived again is up to the model.
    auto redraw = [&] {
        RecordingCanvas canvas;
        ComponentPowerPlot::make(model, kComponentPlotSize).draw(canvas);
    };
    redraw();
    ASSERT_EQ(model.derivationCount(), 1u);
    redraw();
    // Another size needs a new plot but no new derivation, as the derived values are watts and
    // times, not positions.
    ComponentPowerPlot::make(model, {400, 300});
    ComponentPowerChartInputs same;
    same.samples = PowerSampleList(samples);  // a new list with the same content
    model.setInputs(same);
    redraw();
    model.setSettings({true, true, false});  // stacking and smoothing
    model.setIsolatedSeriesID("gpu");
    redraw();
    // The size, an equal list, stacking, smoothing and isolation are all applied to values already
    // derived, so the count stays at 1.
    EXPECT_EQ(model.derivationCount(), 1u);

    model.setSettings({false, true, false});  // idle time hidden: another axis
    redraw();
    EXPECT_EQ(model.derivationCount(), 2u);
    samples.push_back(componentSample(600, {}));
    ComponentPowerChartInputs appended;
    appended.samples = PowerSampleList(samples);
    model.setInputs(appended);
    redraw();
    EXPECT_EQ(model.derivationCount(), 3u);
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// The area a closed path of straight lines encloses, by the shoelace formula.
double enclosedArea(const CanvasPath& path) {
    double twice = 0;
    CanvasPoint start, last;
    for (const auto& element : path.elements()) {
        if (element.verb == PathVerb::move) {
            start = last = element.to;
            continue;
        }
        // A close leads back to the start of its subpath, so the element's own target is not read.
        const CanvasPoint to = element.verb == PathVerb::close ? start : element.to;
        twice += last.x * to.y - to.x * last.y;
        last = to;
    }
    // Adds the edge back to the start for a path that was not closed. After a close both points
    // are equal and the term is 0.
    twice += last.x * start.y - start.x * last.y;
    return std::abs(twice) / 2;
}

TEST(ComponentPowerPlotTest, DenseBandsAreFilledInPiecesThatCoverTheBand) {
    // 301 points a third of a point apart on a wavy upper edge over a wavy lower one.
    std::vector<CanvasPoint> upper, lower;
    for (int i = 0; i <= 300; ++i) {
        const double x = i / 3.0;
        upper.push_back({x, 20 + 5 * std::sin(i * 0.7)});
        lower.push_back({x, 60 + 3 * std::cos(i * 0.3)});
    }
    CanvasPath outline;
    // The whole band as one path, along the upper edge and back along the lower one, is the
    // reference for the summed area of the pieces.
    outline.moveTo(lower.front());
    for (const auto& point : upper) outline.lineTo(point);
    for (auto it = lower.rbegin(); it != lower.rend(); ++it) outline.lineTo(*it);
    outline.close();

    const auto pieces = ChartRuns::bandPieces(upper, lower, 4, 64);
    // A seam lies at the first multiple of 4 at or after every 64th point: point 64 is at x =
    // 21.3, hence 24, and point 192 is at 64 exactly. Points are counted from the start of the
    // band, not from the last seam, so point 128 at 42.7 gives 44.
    ASSERT_EQ(pieces.size(), 5u);  // seams at 24, 44, 64 and 88: after points 64, 128, 192, 256
    double covered = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        covered += enclosedArea(pieces[i]);
        const double seam = pieces[i].elements().front().to.x;
        EXPECT_EQ(std::fmod(seam, 4), 0) << i;
    }
    // An overlap between pieces would raise the sum and a slit between them would lower it.
    EXPECT_NEAR(covered, enclosedArea(outline), 1e-9);

    const auto whole = ChartRuns::bandPieces(std::span(upper).first(40), std::span(lower).first(40), 4, 64);
    // Forty points are fewer than 64, so the band stays in one piece.
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(ChartRuns::bandPieces({}, lower, 4, 64).empty());

    // The stacked plot fills its bands so.
    std::vector<PowerSample> samples;
    // The cpu value is 2 + sin, between 1 and 3 W, so its band keeps a positive height.
    for (int i = 0; i < 2000; ++i) samples.push_back(componentSample(i, {0.5, 1.5 + std::sin(i * 0.1), 1, 0.5, 0.5}));
    const auto plot = ComponentPowerPlot::make(plotModelOf(samples, {true, true, true}), kComponentPlotSize);
    for (const auto& shape : plot.shapes) {
        // Each run keeps one path for its outline and a separate list of pieces for its fill,
        // matched by index.
        ASSERT_EQ(shape.fills.size(), shape.paths.size());
        EXPECT_GT(shape.fills[0].size(), 1u) << shape.id;
    }
}

}  // namespace
}  // namespace pelmox
