/*
 * Turns a battery trend model into drawable geometry and paints it. The making step fills the plot
 * in a fixed order: size and axis first, because the value-to-height mapping reads both, then the
 * plot width and points, and last the forecast end, which is worked out from all of these. Drawing
 * reads only the stored geometry and layers it from the background up to the forecast line.
 * Without two days and a positive axis range the points stay empty, and drawing does nothing.
 */
#include "ViewModels/Charts/BatteryTrendPlot.h"

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

// Shared by the design line and the forecast extension, which differ in colour, opacity and width.
constexpr Dash kTrendDash{4, 3};
constexpr double kDotDiameter = 4;

// A circle as four cubic quarter arcs.
CanvasPath trendDot(CanvasPoint centre, double radius) {
    // Control point distance, as a fraction of the radius, at which a cubic curve closely follows
    // a quarter circle.
    constexpr double kappa = 0.5522847498;
    const double k = radius * kappa;
    const double x = centre.x;
    const double y = centre.y;
    CanvasPath path;
    path.moveTo({x + radius, y});
    path.cubicTo({x + radius, y + k}, {x + k, y + radius}, {x, y + radius});
    path.cubicTo({x - k, y + radius}, {x - radius, y + k}, {x - radius, y});
    path.cubicTo({x - radius, y - k}, {x - k, y - radius}, {x, y - radius});
    path.cubicTo({x + k, y - radius}, {x + radius, y - k}, {x + radius, y});
    path.close();
    return path;
}

// Where the forecast's slope, started at the last day, reaches the right edge.
std::optional<CanvasPoint> trendForecastEnd(const BatteryTrendModel& model, const BatteryTrendPlot& plot) {
    const auto& forecast = model.forecast();
    if (!forecast || forecast->points.empty()) return std::nullopt;
    const auto& days = model.days();
    // At least one second, so that days with equal stamps cannot cause a division by zero below.
    const double span = std::max(1.0, secondsBetween(days.front().timestamp, days.back().timestamp));
    const auto& first = forecast->points.front();
    const auto& last = forecast->points.back();
    const double duration = secondsBetween(first.date, last.date);
    const double pointsPerSecond = plot.plotWidth / span;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(duration > 0) || !(pointsPerSecond > 0)) return std::nullopt;
    const CanvasPoint from = plot.points.back();
    // Full width: the last day already sits on the right edge.
    if (!(plot.size.width > from.x)) return std::nullopt;
    const double slope = (last.value - first.value) / duration;
    // The leftover width is converted to time at the days' average scale. With 20 days over 200
    // points and a canvas 300 wide, the remaining 100 points stand for 10 days; a slope of -0.1
    // per day ends 1 below the last value.
    const double end = model.value(days.back()) + (plot.size.width - from.x) / pointsPerSecond * slope;
    const double endY = plot.y(end);
    if (!std::isfinite(endY)) return std::nullopt;
    return CanvasPoint{plot.size.width, endY};
}

}  // namespace

// Canvas heights grow downwards, so the lower bound lands on the bottom edge. With lower 80, range
// 20 and height 100, a value of 95 gives 25. Values outside the axis are not clamped.
double BatteryTrendPlot::y(double value) const {
    return size.height - size.height * (value - axis.lower) / axis.range;
}

BatteryTrendPlot BatteryTrendPlot::make(const BatteryTrendModel& model, CanvasSize size) {
    BatteryTrendPlot plot;
    plot.size = size;
    plot.color = model.color();
    const auto& days = model.days();
    const auto axis = model.axis();
    if (days.size() < 2 || !axis || !(axis->range > 0)) return plot;
    plot.axis = *axis;
    plot.plotWidth = model.hasForwardForecast() ? size.width * 2 / 3 : size.width;

    // At least 1 after the check above, so the division is sound: four days over 200 points sit at
    // 0, 66.7, 133.3 and 200.
    const double last = static_cast<double>(days.size() - 1);
    plot.points.reserve(days.size());
    for (std::size_t index = 0; index < days.size(); ++index) {
        plot.points.push_back({static_cast<double>(index) * plot.plotWidth / last, plot.y(model.value(days[index]))});
    }
    const double step = model.gridStep(axis->range);
    // Starts at the first multiple of the step on or above the lower bound and stops short of the
    // upper one: lower 83, range 15 and step 5 give 85, 90 and 95. The step must be positive for
    // the loop to advance.
    for (double value = step * std::ceil(axis->lower / step); value < axis->lower + axis->range; value += step) {
        plot.gridValues.push_back(value);
    }
    if (const auto& design = model.designCycleCount(); design && model.kind() == BatteryTrendKind::cycles) {
        // A design count outside the axis gets no line: 1000 on an axis from 300 to 350 gives a
        // fraction of 14.
        const double fraction = (static_cast<double>(*design) - axis->lower) / axis->range;
        if (fraction >= 0 && fraction <= 1) plot.designY = size.height - size.height * fraction;
    }
    plot.dots = days.size() <= BatteryTrendModel::maxDottedDays;
    plot.forecastEnd = trendForecastEnd(model, plot);
    return plot;
}

void BatteryTrendPlot::draw(Canvas& canvas) const {
    if (empty()) return;
    static const Color black = Color::fixed("black", RGBAColor::fromWhite(0));
    const bool dark = isDark(canvas.appearance());
    const double width = size.width;
    const double height = size.height;
    CanvasPath background;
    background.addRect({0, 0, width, height});
    canvas.fillPath(background, black, dark ? 0.12 : 0.04);

    const Color& primary = SystemColors::primary();
    for (const double value : gridValues) {
        canvas.strokeLine({0, y(value)}, {width, y(value)}, StrokeStyle{primary, dark ? 0.06 : 0.08, 0.5});
    }
    for (int i = 0; i <= 3; ++i) {
        // With a forward forecast the line at two thirds falls on the last day, where the forecast
        // begins.
        const double x = width * i / 3;
        canvas.strokeLine({x, 0}, {x, height}, StrokeStyle{primary, dark ? 0.04 : 0.06, 0.5});
    }
    if (designY) {
        StrokeStyle design{ThemeColors::orange(), 0.4, 0.5};
        design.dash = kTrendDash;
        canvas.strokeLine({0, *designY}, {width, *designY}, design);
    }

    CanvasPath line;
    // Room for the two bottom corners and the closing step added after the stroke.
    line.reserve(points.size() + 3);
    line.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
    // Stroked before the path is extended, or the sides and bottom of the area would be outlined
    // too.
    canvas.strokePath(line, StrokeStyle{color, 1, 1.5});
    line.lineTo({points.back().x, height});
    line.lineTo({points.front().x, height});
    line.close();
    canvas.fillPath(line, color, 0.1);

    if (dots) {
        for (const auto& point : points) canvas.fillPath(trendDot(point, kDotDiameter / 2), color, 1);
    }
    if (forecastEnd) {
        StrokeStyle forecast{ThemeColors::forecast(), 1, 1.5};
        forecast.dash = kTrendDash;
        canvas.strokeLine(points.back(), *forecastEnd, forecast);
    }
}

}  // namespace pelmox
