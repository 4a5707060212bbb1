#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/Color.h"

namespace pelmox {

// The geometry of the advanced card's recent temperature sparkline, from its samples (degrees
// Celsius, oldest first) alone. Nothing is cached: every pass derives it afresh. Pure.
namespace TemperatureSparkline {

using Samples = std::vector<std::pair<WallTime, double>>;

inline constexpr double minYSpan = 4;
inline constexpr double leftAxisWidth = 40;
inline constexpr double bottomAxisHeight = 16;
inline constexpr double topPad = 8;
inline constexpr double weekdayTicksFrom = 129600;  // seconds: from 36 hours, weekday labels

struct Bounds {
    double lo = 0;
    double hi = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
};

// The newest temperature; 0 without samples.
double current(const Samples& samples);
// Centred on the data, at least minYSpan tall, 0.5 °C clear of the extremes.
Bounds yBounds(const Samples& samples);
// Red at or above the pause threshold, orange at or above the resume temperature, else teal.
Color lineColor(double current, double thresholdC, double resumeC);
// The plot inside a canvas of this size; never under 1 point either way.
Rect plotRect(double width, double height);
// A temperature's y inside the plot, clamped to the bounds.
double yOf(double value, const Bounds& bounds, const Rect& plot);
// The samples spread evenly across the plot by their position in the list.
std::vector<std::pair<double, double>> points(const Samples& samples, const Bounds& bounds, const Rect& plot);
// The dashed threshold line shows only strictly inside the bounds.
bool showsThreshold(double thresholdC, const Bounds& bounds);
// The four time ticks: the first sample's time plus a third of the span each; a span that runs
// backwards counts as none.
std::array<WallTime, 4> tickTimes(const Samples& samples);
bool ticksShowWeekdays(const Samples& samples);
// "36.2°": the value text and the degree labels.
std::string degreeText(double value);

}  // namespace TemperatureSparkline

}  // namespace pelmox
