/*
 * Turns a view size and a wattage into the points, angles, sizes and strings of a radial gauge.
 * geometry comes first: its centre, radius and stroke width scale what needle, ticks and
 * adapterBolt place, while targetAngle and adapterAngle turn watts into gauge angles. The
 * functions keep no state between calls. readout works from the unclamped wattage, so its digits
 * can go beyond the 90 W at which the needle stops.
 */
#include "ViewModels/Shared/RadialGaugeModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Models/CachedFormatters.h"
#include "Models/TextCase.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::RadialGauge {
namespace {

constexpr double radiusCap = 220;
constexpr double strokeShare = 0.14;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

}  // namespace

// The tighter of width and height sets the radius. A centred 200 by 100 view gives min(84, 78) =
// 78, a stroke of 10.92, a centre at (100, 89) and a readout centre 26.52 above that.
Geometry geometry(double width, double height, bool centered) {
    Geometry g;
    g.radius = std::min(width * 0.42, height * 0.78);
    g.strokeWidth = std::max(g.radius * strokeShare, 6.0);
    // The stroke was derived from the uncapped radius, so it has to be set again here, to 30.8.
    if (g.radius > radiusCap) {
        g.radius = radiusCap;
        g.strokeWidth = radiusCap * strokeShare;
    }
    // Off centre, the dial sits towards the left edge. Major ticks reach 1.35 strokes beyond the
    // radius, so 1.4 strokes plus 8 leaves room for them unless half the width is smaller.
    g.center.x = centered ? width / 2
                          : std::min(g.radius + 1.4 * g.strokeWidth + 8, width / 2);
    g.center.y = std::min((height + g.radius) / 2, height - g.strokeWidth / 2 - 4);
    g.readoutCenter = {g.center.x, g.center.y - 0.34 * g.radius};
    return g;
}

std::optional<double> targetAngle(double wattage) {
    // Must come before the clamp, which would pass NaN through and pin an infinity to an end of
    // the dial. 45 W gives 315 and -120 W gives 180.
    if (!std::isfinite(wattage)) return std::nullopt;
    return centerAngle + std::clamp(wattage, minWatts, maxWatts);
}

std::optional<double> adapterAngle(std::optional<std::int64_t> adapterWatts) {
    // A 60 W charger is marked at 330; 90 W and above share 360, the right end.
    if (!adapterWatts || *adapterWatts < 1) return std::nullopt;
    return centerAngle + std::min(maxWatts, static_cast<double>(*adapterWatts));
}

// Works in either direction of travel; a NaN angle compares false and so shows no glow.
bool showsMotionGlow(double drawnAngle, double target) {
    return std::abs(drawnAngle - target) >= glowThresholdDeg;
}

CanvasPoint pointAt(CanvasPoint center, double distance, double angleDeg) {
    const double a = radians(angleDeg);
    return {center.x + distance * std::cos(a), center.y + distance * std::sin(a)};
}

Needle needle(const Geometry& g, double angleDeg) {
    const double halfWidth = 0.32 * g.strokeWidth;
    const CanvasPoint base = pointAt(g.center, 0.68 * g.radius, angleDeg);
    // The base corners lie on the perpendicular through the hub centre. The negative distance puts
    // the second one opposite the first, and the hub circle is exactly as wide as the base.
    return {.tip = pointAt(g.center, g.radius - 0.45 * g.strokeWidth, angleDeg),
            .baseLeft = pointAt(base, halfWidth, angleDeg + 90),
            .baseRight = pointAt(base, -halfWidth, angleDeg + 90),
            .hubCenter = base,
            .hubRadius = halfWidth};
}

std::array<Tick, 13> ticks(const Geometry& g) {
    std::array<Tick, 13> result;
    const double inner = g.radius + 0.7 * g.strokeWidth;
    for (int i = 0; i < 13; ++i) {
        // Twelve steps of 15 degrees, so ticks stand 15 W apart and the major ones 30 W apart,
        // with i = 6 at the top. The angles are doubles, so the division by 12 does not truncate.
        const double angle = startAngle + (endAngle - startAngle) * i / 12;
        const bool major = i % 2 == 0;
        const double length = (major ? 0.65 : 0.35) * g.strokeWidth;
        result[i] = {.from = pointAt(g.center, inner, angle),
                     .to = pointAt(g.center, inner + length, angle),
                     .major = major,
                     .lineWidth = major ? 1.5 : 0.8,
                     .opacity = major ? 0.45 : 0.25};
    }
    return result;
}

std::array<CanvasPoint, 6> adapterBolt(const Geometry& g, double angleDeg) {
    const double a = radians(angleDeg);
    // u points outwards along the radius and t at right angles to it, clockwise. Each offset is a
    // distance along u from the dial's centre and one along t. The outline is unchanged by a half
    // turn about the point at radius r, which keeps the bolt centred there.
    const CanvasPoint u{std::cos(a), std::sin(a)};
    const CanvasPoint t{-std::sin(a), std::cos(a)};
    const double h = g.strokeWidth * 0.95;
    const double w = h * 0.55;
    const double r = g.radius;
    const std::array<std::pair<double, double>, 6> offsets{{{r - h / 2, -0.1 * w},
                                                            {r - 0.05 * h, 0.55 * w},
                                                            {r - 0.05 * h, 0.1 * w},
                                                            {r + h / 2, 0.1 * w},
                                                            {r + 0.05 * h, -0.55 * w},
                                                            {r + 0.05 * h, -0.1 * w}}};
    std::array<CanvasPoint, 6> points;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const auto [along, across] = offsets[i];
        points[i] = {g.center.x + along * u.x + across * t.x,
                     g.center.y + along * u.y + across * t.y};
    }
    return points;
}

Readout readout(double wattage) {
    // Sign, subtitle and digits all follow the rounded value, so they cannot disagree: 0.4 W shows
    // "0" with no sign and "HOLD", and -12.3 W shows "12" with a minus and "DRAINING".
    const std::int64_t rounded = roundedInteger<std::int64_t>(wattage).value_or(0);
    Readout result;
    const bool charging = rounded >= 1;
    const bool draining = rounded <= -1;
    result.sign = charging ? "+" : draining ? "\u2212" : "";
    result.subtitle = charging ? "CHARGING" : draining ? "DRAINING" : "HOLD";
    // The magnitude of the most negative integer has no int64; its digits are built unsigned.
    const std::uint64_t magnitude = rounded < 0 ? 0 - static_cast<std::uint64_t>(rounded)
                                                : static_cast<std::uint64_t>(rounded);
    result.digits = std::to_string(magnitude);
    result.accessibilityValue = CachedFormatters::wattage(static_cast<double>(magnitude), 0, false) +
                                ", " + asciiLowercased(result.subtitle);
    return result;
}

// Each size is a share of the radius with a lower limit: a radius of 100 gives a number size of
// 45, while 40 would give 18 and is raised to 20.
ReadoutMetrics readoutMetrics(double r) {
    return {.signSize = std::max(0.24 * r, 12.0),
            .signBaselineOffset = std::max(0.07 * r, 2.0),
            .numberSize = std::max(0.45 * r, 20.0),
            .unitSize = std::max(0.18 * r, 9.0),
            .unitBaselineOffset = std::max(0.08 * r, 2.0),
            .captionSize = std::max(0.09 * r, 7.0),
            .captionTracking = std::max(0.015 * r, 1.0),
            .captionTopPadding = std::max(0.02 * r, 1.0),
            .flipDistance = std::max(0.09 * r, 4.0)};
}

}  // namespace pelmox::RadialGauge
