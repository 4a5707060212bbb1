/*
 * Converts the battery level model into coordinates for one canvas size, then paints them. In make
 * the order matters: the size and scale come before the points, the complete set of breaks before
 * the runs, and the last point before the forecast lines that start from it. A break belongs to
 * the later sample of a pair, and the three sources of breaks (unreadable readings, shown idle
 * gaps, implausible jumps) share one vector. y grows downwards, so 100 percent is at 0 and yMin at
 * the full height. draw only reads the finished plot.
 */
#include "ViewModels/Charts/BatteryLevelPlot.h"

#include <algorithm>
#include <cmath>

#include "Models/History/UnixTime.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartGapPattern.h"
#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

constexpr double kTopInset = 0.75;  // no point is drawn above this y
constexpr double kTopLineY = 0.25;
constexpr Dash kShortDash{2, 3};
constexpr Dash kLongDash{4, 3};

StrokeStyle stroke(const Color& color, double opacity, double width,
                   std::optional<Dash> dash = std::nullopt) {
    StrokeStyle style{color, opacity, width};
    style.dash = dash;
    return style;
}

// A reading that is not a number is drawn nowhere: no segment joins it on either side.
void breakAroundUnreadable(const PowerSampleList& samples, std::vector<bool>& breaks) {
    // Without these breaks a NaN reading would look like a full battery: the std::max in make
    // returns kTopInset when its second argument is NaN. Both segments touching the sample are
    // cut. Setting breaks[0] has no effect, since runs start from segment 1.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::isfinite(samples[i].batteryPct)) continue;
        breaks[i] = true;
        if (i + 1 < samples.size()) breaks[i + 1] = true;
    }
}

// Rises and falls faster than a battery can move are glitches, not history: no line across them.
void breakImplausibleJumps(const PowerSampleList& samples, std::vector<bool>& breaks) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // A pair already cut needs no test, which also keeps unreadable values out of the rate.
        if (breaks[i]) continue;
        // At least one second, so equal or reversed time stamps neither divide by zero nor flip
        // the sign of the rate.
        const double minutes =
            std::max(1.0 / 60, secondsBetween(samples[i - 1].timestamp, samples[i].timestamp) / 60);
        // Raw percentages are enough, as the display offset would cancel out. A fall from 50 to 48
        // in 30 seconds is -4 per minute and is cut; over 60 seconds it is -2 and stays.
        const double rate = (samples[i].batteryPct - samples[i - 1].batteryPct) / minutes;
        if (rate < -BatteryLevelChartModel::maxDischargeRatePctPerMin ||
            rate > BatteryLevelChartModel::maxChargeRatePctPerMin) {
            breaks[i] = true;
        }
    }
}

// Segment j joins samples j-1 and j and takes the phase of sample j. With five samples, the last
// two charging and the rest on battery, the runs are 0 to 2 and 2 to 4. If breaks[3] is set they
// become 0 to 2 and 3 to 4: the cut segment belongs to neither run.
std::vector<BatteryLevelPlot::Run> phaseRuns(const PowerSampleList& samples,
                                             const std::vector<bool>& breaks) {
    std::vector<BatteryLevelPlot::Run> runs;
    const std::size_t count = samples.size();
    std::size_t j = 1;
    while (j < count && breaks[j]) ++j;
    while (j < count) {
        const PhaseSegment phase = BatteryLevelChartModel::segmentPhase(samples[j]);
        std::size_t end = j;
        while (end + 1 < count && !breaks[end + 1] &&
               BatteryLevelChartModel::segmentPhase(samples[end + 1]) == phase) {
            ++end;
        }
        runs.push_back({phase, static_cast<int>(j - 1), static_cast<int>(end)});
        j = end + 1;
        while (j < count && breaks[j]) ++j;
    }
    return runs;
}

}  // namespace

double BatteryLevelPlot::yForPct(double pct) const {
    // Linear from yMin at the bottom to 100 at the top: with a height of 100 and a yMin of 40, 70
    // percent gives 50. yMin must stay below 100, which the model's cap ensures.
    return size.height - size.height * (pct - yMin) / (100 - yMin);
}

BatteryLevelPlot BatteryLevelPlot::make(const BatteryLevelChartModel& model, CanvasSize size) {
    BatteryLevelPlot plot;
    plot.size = size;
    const auto& samples = model.samples();
    if (samples.size() < 2) return plot;
    plot.yMin = model.yMin();
    const auto flags = model.gapFlags();
    const auto axis = model.timeAxis();
    // The split must match the model's label padding: of a width of 500, the history gets 400 and
    // the forecast 100.
    plot.plotWidth = model.hasForwardForecast() ? 0.8 * size.width : size.width;

    plot.points.reserve(samples.size());
    for (const auto& sample : samples) {
        plot.points.push_back({axis.x(sample.timestamp, plot.plotWidth),
                               std::max(kTopInset, plot.yForPct(model.adjustedPct(sample.batteryPct)))});
    }
    // A limit outside 0 to 100 draws no line. With a height of 200 and a yMin of 40, a limit of 80
    // lies at about 66.7.
    if (const auto limit = model.inputs().inferredChargeLimit; limit && *limit >= 0 && *limit <= 100) {
        plot.chargeLimitY = plot.yForPct(*limit);
    }

    plot.breaks.assign(samples.size(), false);
    breakAroundUnreadable(samples, plot.breaks);
    // While idle time is hidden, gaps get neither a hatch nor a break here, so the line runs on
    // across the collapsed gap unless another rule cuts it.
    if (model.showIdleTime()) {
        for (const auto& gap : ChartGapPattern::gapRanges(flags)) {
            const double left = plot.points[gap.start].x;
            plot.hatchedGaps.push_back({left, 0, plot.points[gap.end].x - left, size.height});
            plot.breaks[gap.end] = true;
        }
    }
    breakImplausibleJumps(samples, plot.breaks);
    plot.runs = phaseRuns(samples, plot.breaks);

    const double pointsPerSecond = plot.plotWidth / axis.span;
    const CanvasPoint anchor = plot.points.back();
    const double current = model.adjustedPct(samples.back().batteryPct);
    // The seconds that fit between the last sample and the right edge at the history's scale. 400
    // points for 8000 seconds is 0.05 per second, so 100 points left over hold 2000 seconds. A
    // last sample on the right edge leaves 0 and so no forecast line.
    const double horizon = pointsPerSecond > 0 ? (size.width - anchor.x) / pointsPerSecond : 0;
    auto addForecast = [&](const std::optional<ForecastSeries>& series, const Color& color) {
        if (!series || series->points.empty()) return;
        const auto& first = series->points.front();
        const auto& last = series->points.back();
        const double duration = secondsBetween(first.date, last.date);
        if (!(duration > 0 && horizon > 0)) return;
        // Only the slope of the forecast is used; the line starts at the current percentage. A
        // forecast from 60 to 50 over 2000 seconds, applied to a current 58 with that horizon,
        // ends at 48.
        const double slope = (last.value - first.value) / duration;
        const double endY = plot.yForPct(current + horizon * slope);
        // An unreadable last reading has an anchor that stands for no real percentage, so nothing
        // may start from it.
        if (!std::isfinite(endY) || !std::isfinite(current)) return;
        plot.forecastLines.push_back({anchor, {size.width, endY}, color});
    };
    // Lines are painted in this order, so the Pelmox line lies over the system one where they
    // cross.
    addForecast(model.inputs().systemForecast, BatteryLevelChartModel::systemColor());
    addForecast(model.inputs().pelmoxForecast, BatteryLevelChartModel::pelmoxColor());
    return plot;
}

void BatteryLevelPlot::draw(Canvas& canvas) const {
    if (points.size() < 2) return;
    const double width = size.width;
    const double height = size.height;
    const Color& secondary = SystemColors::secondary();
    for (const double fraction : {0.25, 0.5, 0.75}) {
        // Fractions of the height, not percentages: with a yMin of 40 the middle line stands for
        // 70 percent, as its label does.
        const double y = height - height * fraction;
        const auto style = fraction == 0.5 ? stroke(secondary, 0.2, 0.5)
                                           : stroke(secondary, 0.1, 0.5, kShortDash);
        canvas.strokeLine({0, y}, {width, y}, style);
    }
    canvas.strokeLine({0, kTopLineY}, {width, kTopLineY},
                      stroke(secondary, 0.2, 0.5, kShortDash));
    if (chargeLimitY) {
        canvas.strokeLine({0, *chargeLimitY}, {width, *chargeLimitY},
                          stroke(ThemeColors::blue(), 0.4, 0.5, kLongDash));
    }
    const bool dark = isDark(canvas.appearance());
    for (const auto& rect : hatchedGaps) {
        ChartGapPattern::drawHatch(canvas, rect, dark, 6, 0.5);
    }
    for (const auto& run : runs) {
        CanvasPath line;
        line.reserve(static_cast<std::size_t>(run.end - run.first) + 4);
        line.moveTo(points[run.first]);
        for (int i = run.first + 1; i <= run.end; ++i) line.lineTo(points[i]);
        const Color& color = BatteryLevelChartModel::phaseColor(run.phase);
        // Stroked before the corners are added; otherwise the sides and the base of the area would
        // be outlined too.
        canvas.strokePath(line, stroke(color, 1, 1.5));
        line.lineTo({points[run.end].x, height});
        line.lineTo({points[run.first].x, height});
        line.close();
        canvas.fillPath(line, color, 0.15);
    }
    for (const auto& forecast : forecastLines) {
        canvas.strokeLine(forecast.from, forecast.to, stroke(forecast.color, 1, 1.5, kLongDash));
    }
}

}  // namespace pelmox
