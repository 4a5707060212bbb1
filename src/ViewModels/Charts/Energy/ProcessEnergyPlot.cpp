/*
 * Converts a chart model into canvas geometry for one size, then paints that geometry. Each series
 * is split at its gaps, smoothed, mapped to canvas points, thinned and turned into curves, in that
 * order. Painting reads only the stored geometry and the canvas's appearance, so a change of
 * appearance needs no new plot, while a change of size does because the coordinates are absolute.
 * The hover line and the placeholder are painted without a plot.
 */
#include "ViewModels/Charts/Energy/ProcessEnergyPlot.h"

#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Charts/Energy/EnergyChartPalette.h"
#include "ViewModels/Charts/Energy/EnergySeriesShaping.h"
#include "ViewModels/Charts/MidpointCurve.h"

namespace pelmox {
namespace {

constexpr double hatchSpacing = 6;
constexpr double hatchLineWidth = 0.5;
constexpr double seriesLineWidth = 1.5;
constexpr double areaOpacity = 0.08;
constexpr double tickLength = 4;

// The same ink serves both appearances; the background adapts through its opacity instead.
const Color& plotInk() {
    static const Color black = Color::fixed("black", RGBAColor::fromWhite(0));
    return black;
}

void fillBackground(Canvas& canvas, CanvasSize size) {
    CanvasPath background;
    background.addRect({0, 0, size.width, size.height});
    canvas.fillPath(background, plotInk(), isDark(canvas.appearance()) ? 0.12 : 0.04);
}

void strokeHorizontal(Canvas& canvas, double y, double width, double opacity) {
    canvas.strokeLine({0, y}, {width, y}, {SystemColors::primary(), opacity, 0.5});
}

// Points closer than this across (in points) add nothing a screen shows; a long series keeps one
// per column so its path stays as long as the plot is wide, not as the series is long.
constexpr double columnWidth = 0.5;

// Thins in place and expects x to ascend. The first and last points stay, so the curve keeps its
// full extent: x values 0, 0.2, 0.5, 0.7, 1.1, 1.2 become 0, 0.5, 1.1, 1.2.
void keepOnePerColumn(std::vector<CanvasPoint>& points) {
    if (points.size() <= 2) return;
    std::size_t kept = 1;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        // The distance is measured from the last kept point, not the previous one, so a run of
        // tiny steps still adds up to a column. `kept` never passes `i`, so no unread point is
        // overwritten.
        if (points[i].x - points[kept - 1].x >= columnWidth) points[kept++] = points[i];
    }
    points[kept++] = points.back();
    points.resize(kept);
}

// The points must not be empty, as front and back are read unchecked. The area reuses the line,
// drops to the bottom edge (y grows downwards), runs back below the first point and closes.
ProcessEnergyPlot::Curve curveThrough(const std::vector<CanvasPoint>& points, double height) {
    ProcessEnergyPlot::Curve curve{MidpointCurve::path(points), {}};
    curve.area = curve.line;
    curve.area.lineTo({points.back().x, height});
    curve.area.lineTo({points.front().x, height});
    curve.area.close();
    return curve;
}

ProcessEnergyPlot::Series plottedSeries(const ProcessEnergyChartModel& model, std::size_t index,
                                        CanvasSize size) {
    const auto& derived = model.derived();
    ProcessEnergyPlot::Series plotted{EnergyChartPalette::color(index), {}};
    const auto& points = derived.sortedSeries[index];
    // A series too short for a line is returned with its colour and no curves, so the plot's
    // series stay aligned with the derived names.
    if (points.size() < 2) return plotted;
    // Hidden idle time collapses the gaps on the axis, so the line runs on across them.
    auto segments = model.showIdleTime()
                        ? EnergySeriesShaping::splitAtGaps(points, derived.gapThreshold)
                        : std::vector<std::vector<EnergySeriesPoint>>{points};
    for (const auto& segment : segments) {
        // A lone point between two gaps makes no line and is left undrawn.
        if (segment.size() < 2) continue;
        // Smoothing each segment by itself keeps values from one side of a gap out of the other,
        // and the window follows the segment's own length.
        const auto smoothed =
            EnergySeriesShaping::smooth(segment, EnergySeriesShaping::smoothingWindow(segment.size()));
        std::vector<CanvasPoint> mapped;
        mapped.reserve(smoothed.size());
        for (const auto& [time, watts] : smoothed) {
            mapped.push_back({derived.chartTimeAxis.x(time, size.width), model.yFor(watts, size.height)});
        }
        // Thinning works in canvas points, so it follows the mapping; it also follows the
        // smoothing, so dropped points have still shaped the curve.
        keepOnePerColumn(mapped);
        plotted.curves.push_back(curveThrough(mapped, size.height));
    }
    return plotted;
}

}  // namespace

ProcessEnergyPlot ProcessEnergyPlot::make(const ProcessEnergyChartModel& model, CanvasSize size) {
    ProcessEnergyPlot plot;
    plot.size = size;
    // A placeholder model yields a plot with only its size set, before any derived data is read.
    if (model.showsPlaceholder()) return plot;
    for (double tick : model.yTicks()) plot.gridYs.push_back(model.yFor(tick, size.height));
    const auto& derived = model.derived();
    if (model.showIdleTime()) {
        plot.gaps = EnergySeriesShaping::gapRegions(model.inputs().data, derived.sortedNames,
                                                    derived.gapThreshold, derived.timeMin,
                                                    derived.timeSpan(), size.width, size.height);
    }
    for (std::size_t i = 0; i < derived.sortedNames.size(); ++i) {
        plot.series.push_back(plottedSeries(model, i, size));
    }
    return plot;
}

// Later strokes cover earlier ones: background, grid, hatching, series, and finally the ticks,
// which the areas therefore cannot tint.
void ProcessEnergyPlot::draw(Canvas& canvas) const {
    const bool dark = isDark(canvas.appearance());
    const double w = size.width;
    const double h = size.height;
    fillBackground(canvas, size);
    for (double y : gridYs) strokeHorizontal(canvas, y, w, dark ? 0.12 : 0.14);
    const StrokeStyle vertical{SystemColors::primary(), dark ? 0.08 : 0.10, 0.5};
    // Five lines at the quarters, both edges included: a width of 400 gives 0, 100, 200, 300 and
    // 400.
    for (int i = 0; i <= 4; ++i) canvas.strokeLine({w * i / 4, 0}, {w * i / 4, h}, vertical);
    for (const auto& gap : gaps) {
        ChartGapPattern::drawHatch(canvas, gap, dark, hatchSpacing, hatchLineWidth);
    }
    for (const auto& plotted : series) {
        for (const auto& curve : plotted.curves) {
            canvas.strokePath(curve.line, {plotted.color, 1, seriesLineWidth});
            canvas.fillPath(curve.area, plotted.color, areaOpacity);
        }
    }
    const StrokeStyle tick{SystemColors::primary(), dark ? 0.175 : 0.2, 1};
    for (int i = 0; i <= 4; ++i) canvas.strokeLine({w * i / 4, h}, {w * i / 4, h - tickLength}, tick);
}

void ProcessEnergyPlot::drawHoverLine(Canvas& canvas, double x, double height) {
    canvas.strokeLine({x, 0}, {x, height},
                      {SystemColors::primary(), 0.25, 0.5, LineCap::butt, LineJoin::miter, 10,
                       Dash{4, 3}});
}

void ProcessEnergyPlot::drawPlaceholder(Canvas& canvas, CanvasSize size) {
    fillBackground(canvas, size);
    const double opacity = isDark(canvas.appearance()) ? 0.08 : 0.10;
    const auto ticks = ProcessEnergyChartModel::placeholderTicks();
    // The last tick serves as the top of the scale, so it must be the largest and above 0. Ticks
    // of 0, 5 and 10 on a height of 200 would give lines at 200, 100 and 0.
    const double top = ticks.back();
    for (double tick : ticks) {
        strokeHorizontal(canvas, size.height - size.height * (tick / top), size.width, opacity);
    }
}

}  // namespace pelmox
