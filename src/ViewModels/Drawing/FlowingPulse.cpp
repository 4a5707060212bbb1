/*
 * Computes where a pulse lies on a polyline at a given time and which segments it touches. `frame`
 * leads: time becomes a phase, the phase becomes eased progress, and progress places a span along
 * the whole path, which is then mapped onto each segment. The functions keep no state, so a frame
 * depends on its arguments alone.
 */
#include "ViewModels/Drawing/FlowingPulse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelmox::FlowingPulse {
namespace {

double length(const PulseSegment& s) {
    return std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
}

// A distance below 0 or beyond the length gives a point outside the segment, which `frame` relies
// on. The length must not be zero.
CanvasPoint along(const PulseSegment& s, double segmentLength, double distance) {
    const double f = distance / segmentLength;
    return {s.from.x + (s.to.x - s.from.x) * f, s.from.y + (s.to.y - s.from.y) * f};
}

}  // namespace

double pathLength(const std::vector<PulseSegment>& segments) {
    double total = 0;
    for (const auto& s : segments) total += length(s);
    return total;
}

double easeInOutSine(double t) {
    return (1 - std::cos(std::numbers::pi * t)) / 2;
}

double phase(double time, double cycleTime) {
    // The negated comparison also rejects a NaN cycle.
    if (!(cycleTime > 0) || !std::isfinite(cycleTime) || !std::isfinite(time)) return 0;
    double p = std::fmod(time / cycleTime, 1.0);
    // `fmod` keeps the sign: time -1 in a cycle of 4 gives -0.25, which becomes 0.75.
    if (p < 0) p += 1;
    // A tiny negative remainder can round up to exactly 1.
    return p >= 1 ? 0 : p;
}

double progress(double p, bool reversed, const FlowingPulseStyle& style) {
    // With a fraction of 0.7, phase 0.35 is halfway, and from 0.7 on the pulse rests at its end.
    // The floor of 0.05 avoids dividing by zero.
    double q = style.activeFraction < 1 ? p / std::max(style.activeFraction, 0.05) : p;
    double t = std::min(q, 1.0);
    if (style.useEasing) t = easeInOutSine(t);
    return reversed ? 1 - t : t;
}

std::optional<PulseFrame> frame(const std::vector<PulseSegment>& segments, double time,
                                bool reversed, bool reduceMotion, const FlowingPulseStyle& style) {
    if (segments.empty() || reduceMotion || !(style.cycleTime > 0)) return std::nullopt;
    const double total = pathLength(segments);
    if (!(total > 0) || !std::isfinite(total)) return std::nullopt;

    const double width = std::max(style.pulseWidthMin, total * style.pulseWidthFrac);
    const double t = progress(phase(time, style.cycleTime), reversed, style);
    // Lets the pulse start and finish just off the path. With total 100 and width 14, the span
    // runs from -14..0 at t = 0 to 100..114 at t = 1.
    const double middle = (total + width) * t - width / 2;
    PulseFrame result{.spanStart = middle - width / 2, .spanEnd = middle + width / 2, .strokes = {}};

    double acc = 0;
    for (const auto& s : segments) {
        const double len = length(s);
        // Skipped because `along` would divide by zero.
        if (len == 0) continue;
        const double end = acc + len;
        if (!(result.spanEnd < acc || end < result.spanStart)) {
            result.strokes.push_back({s, along(s, len, result.spanStart - acc),
                                      along(s, len, result.spanEnd - acc)});
        }
        acc = end;
    }
    return result;
}

PulseGradient bloomGradient(const FlowingPulseStyle& style) {
    return {{{0, 0}, {0.4, style.bloomOpacity}, {0.6, style.bloomOpacity}, {1, 0}}};
}

PulseGradient coreGradient(const FlowingPulseStyle& style) {
    return {{{0, 0}, {0.45, style.coreOpacity}, {0.55, style.coreOpacity}, {1, 0}}};
}

CanvasRect reach(const PulseSegment& segment, const FlowingPulseStyle& style) {
    const double half = (style.lineWidth + std::max(style.bloomExtraWidth, style.coreExtraWidth)) / 2;
    return {std::min(segment.from.x, segment.to.x) - half, std::min(segment.from.y, segment.to.y) - half,
            std::abs(segment.to.x - segment.from.x) + 2 * half, std::abs(segment.to.y - segment.from.y) + 2 * half};
}

}  // namespace pelmox::FlowingPulse
