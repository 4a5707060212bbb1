#include "ViewModels/Charts/MonotoneSpline.h"

#include <cmath>
#include <vector>

namespace pelmox::MonotoneSpline {
namespace {

// Tangents: the secant at the ends, zero at a turn or beside a flat segment, else the mean.
void tangents(const std::vector<double>& slope, std::vector<double>& m) {
    const std::size_t n = slope.size() + 1;
    m.resize(n);
    m[0] = slope[0];
    m[n - 1] = slope[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        m[k] = slope[k - 1] * slope[k] <= 0 ? 0 : (slope[k - 1] + slope[k]) * 0.5;
    }
}

// Limits steep tangents so no segment overshoots; each segment sees the tangents as the
// segments before it left them.
void limitForMonotonicity(const std::vector<double>& slope, std::vector<double>& m) {
    for (std::size_t i = 0; i < slope.size(); ++i) {
        if (slope[i] == 0) {
            m[i] = 0;
            m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / slope[i];
        const double b = m[i + 1] / slope[i];
        const double length = a * a + b * b;
        if (length > 9) {
            const double t = 3 / std::sqrt(length);
            m[i] = t * a * slope[i];
            m[i + 1] = t * b * slope[i];
        }
    }
}

}  // namespace

void appendPath(CanvasPath& path, std::span<const CanvasPoint> points) {
    if (points.empty()) return;
    path.moveTo(points[0]);
    if (points.size() == 1) return;
    if (points.size() == 2) {
        path.lineTo(points[1]);
        return;
    }
    const std::size_t segments = points.size() - 1;
    // Kept between calls: a chart line of many short runs asks for a spline a run.
    thread_local std::vector<double> dx;
    thread_local std::vector<double> slope;
    thread_local std::vector<double> m;
    dx.resize(segments);
    slope.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        dx[i] = points[i + 1].x - points[i].x;
        slope[i] = dx[i] == 0 ? 0 : (points[i + 1].y - points[i].y) / dx[i];
    }
    tangents(slope, m);
    limitForMonotonicity(slope, m);
    for (std::size_t i = 0; i < segments; ++i) {
        const double h = dx[i];
        const CanvasPoint p0 = points[i];
        const CanvasPoint p1 = points[i + 1];
        // A flat tangent reaches only a sixth of the segment, so the curve hugs the flat point.
        const CanvasPoint control1{p0.x + (m[i] == 0 ? h / 6 : h / 3), p0.y + h * m[i] / 3};
        const CanvasPoint control2{p1.x - (m[i + 1] == 0 ? h / 6 : h / 3), p1.y - h * m[i + 1] / 3};
        path.cubicTo(control1, control2, p1);
    }
}

CanvasPath path(std::span<const CanvasPoint> points) {
    CanvasPath path;
    path.reserve(points.size());
    appendPath(path, points);
    return path;
}

}  // namespace pelmox::MonotoneSpline
