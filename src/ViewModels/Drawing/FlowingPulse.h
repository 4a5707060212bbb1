#pragma once

#include <array>
#include <optional>
#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// A glowing pulse that travels along a polyline once per cycle, to show power flowing.
struct FlowingPulseStyle {
    double cycleTime = 4.5;       // seconds per cycle
    double activeFraction = 0.7;  // share of the cycle during which the pulse travels
    bool useEasing = true;
    double pulseWidthMin = 14;    // points along the path
    double pulseWidthFrac = 0.12; // share of the path length
    double lineWidth = 2;
    double bloomExtraWidth = 3;
    double coreExtraWidth = 1;
    double bloomOpacity = 0.18;
    double coreOpacity = 0.7;

    static FlowingPulseStyle standard() { return {}; }
};

struct PulseSegment {
    CanvasPoint from;
    CanvasPoint to;
};

struct GradientStop {
    double location = 0;
    double opacity = 0;  // multiplies the colour's alpha
};
using PulseGradient = std::array<GradientStop, 4>;

// One segment that meets the pulse: the whole segment is stroked with a gradient running from
// `gradientStart` to `gradientEnd` (which may lie beyond the segment), transparent outside.
struct PulseStroke {
    PulseSegment segment;
    CanvasPoint gradientStart;
    CanvasPoint gradientEnd;
};

struct PulseFrame {
    double spanStart = 0;  // path distance where the pulse begins
    double spanEnd = 0;
    std::vector<PulseStroke> strokes;
};

namespace FlowingPulse {

// The polyline's length in points.
double pathLength(const std::vector<PulseSegment>& segments);
double easeInOutSine(double t);
// The cycle's phase in [0, 1); 0 for a time or cycle that is not finite and positive.
double phase(double time, double cycleTime);
// The eased, possibly reversed progress of the pulse at `phase`.
double progress(double phase, bool reversed, const FlowingPulseStyle& style);

// What one frame draws; no frame for an empty or zero-length path, under reduce motion, or when
// the style's cycle is not a positive time.
std::optional<PulseFrame> frame(const std::vector<PulseSegment>& segments, double time,
                                bool reversed, bool reduceMotion, const FlowingPulseStyle& style);

// Everything a pulse along `segment` may colour at any time: the segment grown by half the
// widest stroke (its round caps included), before edge smoothing.
CanvasRect reach(const PulseSegment& segment, const FlowingPulseStyle& style);

PulseGradient bloomGradient(const FlowingPulseStyle& style);
PulseGradient coreGradient(const FlowingPulseStyle& style);

}  // namespace FlowingPulse
}  // namespace pelmox
