/*
 * Derives everything a temperature sparkline needs from a list of timed samples. yBounds and
 * plotRect supply the scale and the frame that yOf and points use to place each sample, while
 * tickTimes and ticksShowWeekdays describe the time axis. Points are spaced by index and ticks by
 * time, so the two line up exactly only when samples come at even intervals.
 */
#include "ViewModels/BatteryControl/TemperatureSparklineModel.h"

#include <algorithm>
#include <cmath>

#include "Platform/Values/NumberText.h"
#include "Utilities/ThemeColors.h"

namespace pelmox::TemperatureSparkline {
namespace {

double spanSeconds(const Samples& samples) {
    if (samples.empty()) return 0;
    // Relies on the oldest sample being first; the clamp keeps a clock that was set back from
    // giving a negative span.
    return std::max(0.0, std::chrono::duration<double>(samples.back().first - samples.front().first).count());
}

}  // namespace

double current(const Samples& samples) { return samples.empty() ? 0 : samples.back().second; }

Bounds yBounds(const Samples& samples) {
    double minVal = 0;
    double maxVal = 0;
    if (!samples.empty()) {
        const auto [lowest, highest] = std::minmax_element(
            samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        minVal = lowest->second;
        maxVal = highest->second;
    }
    const double range = std::max(0.0, maxVal - minVal);
    // The extra degree leaves 0.5 on each side of the data. Samples from 30 to 36 give a span of 7
    // and bounds 29.5 to 36.5; a flat 30 gets the minimum span, 28 to 32. Without samples the
    // bounds are -2 to 2.
    const double span = std::max(minYSpan, range + 1);
    const double mid = (minVal + maxVal) / 2;
    return {mid - span / 2, mid + span / 2};
}

Color lineColor(double current, double thresholdC, double resumeC) {
    // The higher limit goes first: with a threshold of 40 and a resume of 37, 38 is orange and 40
    // is red.
    if (current >= thresholdC) return ThemeColors::red();
    if (current >= resumeC) return ThemeColors::orange();
    return ThemeColors::teal();
}

Rect plotRect(double width, double height) {
    return {leftAxisWidth, topPad, std::max(1.0, width - leftAxisWidth - 6),
            std::max(1.0, height - topPad - bottomAxisHeight)};
}

double yOf(double value, const Bounds& bounds, const Rect& plot) {
    // Canvas y grows downwards, so `lo` lies on the bottom edge. The division needs hi above lo,
    // which yBounds ensures with its span of at least minYSpan.
    return plot.maxY() - (std::clamp(value, bounds.lo, bounds.hi) - bounds.lo) / (bounds.hi - bounds.lo) * plot.height;
}

std::vector<std::pair<double, double>> points(const Samples& samples, const Bounds& bounds, const Rect& plot) {
    std::vector<std::pair<double, double>> made;
    // One sample makes no line, and the step below would divide by zero.
    if (samples.size() < 2) return made;
    const double step = plot.width / static_cast<double>(samples.size() - 1);
    made.reserve(samples.size());
    for (std::size_t index = 0; index < samples.size(); ++index)
        made.emplace_back(plot.x + step * static_cast<double>(index), yOf(samples[index].second, bounds, plot));
    return made;
}

bool showsThreshold(double thresholdC, const Bounds& bounds) { return bounds.lo < thresholdC && thresholdC < bounds.hi; }

std::array<WallTime, 4> tickTimes(const Samples& samples) {
    std::array<WallTime, 4> ticks{};
    if (samples.empty()) return ticks;
    const double span = spanSeconds(samples);
    for (int index = 0; index < 4; ++index) {
        // Index 3 lands on the span's end: 9000 s gives offsets of 0, 3000, 6000 and 9000 s.
        const auto offset = std::chrono::duration<double>(span * index / 3);
        ticks[static_cast<std::size_t>(index)] =
            samples.front().first + std::chrono::duration_cast<WallTime::duration>(offset);
    }
    return ticks;
}

bool ticksShowWeekdays(const Samples& samples) { return spanSeconds(samples) >= weekdayTicksFrom; }

std::string degreeText(double value) { return formatFixed(value, 1) + "°"; }

}  // namespace pelmox::TemperatureSparkline
