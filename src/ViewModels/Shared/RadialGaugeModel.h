#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The radial gauge without Qt: its geometry, needle, ticks, charger marker and readout.
//
// Gauge angles are degrees clockwise from the positive x axis with y growing downwards: 180 is
// the left end of the dial, 270 its top (0 W) and 360 its right end. One degree per watt.
namespace RadialGauge {

inline constexpr double minWatts = -90;
inline constexpr double maxWatts = 90;
inline constexpr double startAngle = 180;
inline constexpr double endAngle = 360;
inline constexpr double centerAngle = 270;
// The glow follows the needle only while it is this far from its target.
inline constexpr double glowThresholdDeg = 0.05;

struct Geometry {
    double radius = 0;
    double strokeWidth = 0;
    CanvasPoint center;
    // Where the centre of the readout sits.
    CanvasPoint readoutCenter;
};

Geometry geometry(double width, double height, bool centered);

// The needle's resting angle; none for a non-finite wattage, which leaves the needle where it is.
std::optional<double> targetAngle(double wattage);
// The charger marker's angle; none without a rating of at least 1 W.
std::optional<double> adapterAngle(std::optional<std::int64_t> adapterWatts);
bool showsMotionGlow(double drawnAngle, double targetAngle);

// The point at `distance` from `center` along gauge angle `angleDeg`.
CanvasPoint pointAt(CanvasPoint center, double distance, double angleDeg);

struct Needle {
    CanvasPoint tip;
    CanvasPoint baseLeft;
    CanvasPoint baseRight;
    CanvasPoint hubCenter;
    double hubRadius = 0;
};
Needle needle(const Geometry& geometry, double angleDeg);

struct Tick {
    CanvasPoint from;
    CanvasPoint to;
    bool major = false;
    double lineWidth = 0;
    double opacity = 0;
};
std::array<Tick, 13> ticks(const Geometry& geometry);

// The lightning bolt lying across the track at `angleDeg`, six points in drawing order.
std::array<CanvasPoint, 6> adapterBolt(const Geometry& geometry, double angleDeg);

struct Readout {
    std::string sign;        // "+", "" or U+2212
    std::string digits;      // |rounded watts|, no sign
    std::string subtitle;    // "CHARGING", "HOLD", "DRAINING"
    std::string accessibilityValue;  // "12 W, charging"
};
// A wattage that has no integer (non-finite, out of range) reads as 0 W "HOLD".
Readout readout(double wattage);

// Sizes of the readout's texts, in points, from the dial's radius.
struct ReadoutMetrics {
    double signSize = 0;
    double signBaselineOffset = 0;
    double numberSize = 0;
    double unitSize = 0;
    double unitBaselineOffset = 0;
    double captionSize = 0;
    double captionTracking = 0;
    double captionTopPadding = 0;
    double flipDistance = 0;
};
ReadoutMetrics readoutMetrics(double radius);

}  // namespace RadialGauge
}  // namespace pelmox
