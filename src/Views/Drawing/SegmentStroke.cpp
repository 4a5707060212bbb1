#include "Views/Drawing/SegmentStroke.h"

#include <algorithm>

#include <cmath>
#include <vector>

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

// Fewer segments than this are cheap enough for Qt's own stroke.
constexpr std::size_t kMinimumSegments = 64;
// How far each segment reaches past a joint beyond the miter, in widths: two antialiased ends
// that only touch leave a faint seam.
constexpr double kSeamOverlap = 0.1;
constexpr double kFlatness = 0.25;  // device pixels
constexpr int kDeepestSplit = 10;

QPointF qpoint(CanvasPoint point) { return {point.x, point.y}; }

// How far `point` lies from the line through `a` and `b`.
double distanceToLine(QPointF point, QPointF a, QPointF b) {
    const QPointF chord = b - a;
    const double length = std::hypot(chord.x(), chord.y());
    const QPointF offset = point - a;
    if (length == 0) return std::hypot(offset.x(), offset.y());
    return std::abs(chord.x() * offset.y() - chord.y() * offset.x()) / length;
}

// The cubic from `p0` to `p3` as line ends appended to `points`; a cubic lies within three
// quarters of its control points' distance from its chord.
void flattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double tolerance, int depth,
                  std::vector<QPointF>& points) {
    const double bulge = std::max(distanceToLine(p1, p0, p3), distanceToLine(p2, p0, p3));
    if (depth >= kDeepestSplit || bulge * 0.75 <= tolerance) {
        points.push_back(p3);
        return;
    }
    const QPointF p01 = (p0 + p1) / 2, p12 = (p1 + p2) / 2, p23 = (p2 + p3) / 2;
    const QPointF p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2;
    const QPointF middle = (p012 + p123) / 2;
    flattenCubic(p0, p01, p012, middle, tolerance, depth + 1, points);
    flattenCubic(middle, p123, p23, p3, tolerance, depth + 1, points);
}

bool qualifies(const QPainter& painter, const QPen& pen) {
    return pen.style() == Qt::SolidLine && pen.joinStyle() == Qt::SvgMiterJoin &&
           (pen.capStyle() == Qt::FlatCap || pen.capStyle() == Qt::SquareCap) && pen.widthF() > 0 &&
           pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255 &&
           painter.opacity() >= 1 && painter.deviceTransform().type() <= QTransform::TxScale;
}

QPointF unit(const QLineF& line) { return (line.p2() - line.p1()) / line.length(); }

// One joint of two flat-ended segments. A gentle turn (up to a right angle) is closed by letting
// both segments reach past the joint by half the width times the tangent of half the turn: their
// outer corners then meet at the miter's tip. A sharper turn would make them overshoot on the
// inner side, so it gets its miter (or, beyond the miter limit in widths, its bevel) as a polygon.
struct Joint {
    double reach = 0;
    QPolygonF patch;  // empty for a gentle turn
};

Joint jointOf(const QLineF& incoming, const QLineF& outgoing, double halfWidth, double miterLimit) {
    const QPointF a = unit(incoming);
    const QPointF b = unit(outgoing);
    const double cosTurn = a.x() * b.x() + a.y() * b.y();
    const double cross = a.x() * b.y() - a.y() * b.x();
    if (cosTurn >= 0) return {halfWidth * std::abs(cross) / (1 + cosTurn), {}};
    // The normals on the outer side of the turn, away from the side `outgoing` turns to.
    const double away = cross > 0 ? -1 : 1;
    const QPointF outerA = QPointF(-a.y(), a.x()) * away * halfWidth;
    const QPointF outerB = QPointF(-b.y(), b.x()) * away * halfWidth;
    const QPointF joint = incoming.p2();
    const double cosHalfTurn = std::sqrt(std::max(0.0, (1 + cosTurn) / 2));
    if (cosHalfTurn * miterLimit < 1) return {0, QPolygonF{joint, joint + outerA, joint + outerB}};
    const QPointF tip = joint + (outerA + outerB) / (1 + cosTurn);
    return {0, QPolygonF{joint, joint + outerA, tip, joint + outerB}};
}

QLineF extended(const QLineF& line, double before, double after) {
    const QPointF direction = unit(line);
    return {line.p1() - direction * before, line.p2() + direction * after};
}

}  // namespace

bool strokeAsSegments(QPainter& painter, const CanvasPath& path, const QPen& pen) {
    if (!qualifies(painter, pen) || path.elements().size() < kMinimumSegments) return false;
    const QTransform device = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(device.m11() * device.m22()));
    if (!(scale > 0)) return false;

    // The vertices of every subpath, curves flattened.
    std::vector<std::vector<QPointF>> subpaths;
    for (const auto& element : path.elements()) {
        switch (element.verb) {
            case CanvasPath::Verb::move:
                subpaths.push_back({qpoint(element.to)});
                break;
            case CanvasPath::Verb::line:
                if (subpaths.empty()) return false;
                subpaths.back().push_back(qpoint(element.to));
                break;
            case CanvasPath::Verb::cubic:
                if (subpaths.empty()) return false;
                flattenCubic(subpaths.back().back(), qpoint(element.control1), qpoint(element.control2),
                             qpoint(element.to), kFlatness / scale, 0, subpaths.back());
                break;
            case CanvasPath::Verb::close:
                return false;
        }
    }

    const double halfWidth = pen.widthF() / 2;
    // Square caps reach half the width past a subpath's ends; flat ones stop there.
    const double capReach = pen.capStyle() == Qt::SquareCap ? halfWidth : 0;
    const double seamOverlap = kSeamOverlap * pen.widthF();
    std::vector<QLineF> drawn;
    std::vector<QPolygonF> patches;
    for (const auto& points : subpaths) {
        std::vector<QLineF> segments;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QLineF segment(points[i - 1], points[i]);
            if (segment.p1() == segment.p2()) continue;  // no direction to extend along
            segments.push_back(segment);
        }
        double before = capReach;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            double after = capReach;
            if (i + 1 < segments.size()) {
                const Joint joint = jointOf(segments[i], segments[i + 1], halfWidth, pen.miterLimit());
                if (!joint.patch.isEmpty()) patches.push_back(joint.patch);
                after = joint.reach + seamOverlap;
            }
            drawn.push_back(extended(segments[i], before, after));
            before = after;
        }
    }
    if (drawn.size() < kMinimumSegments) return false;
    QPen flat = pen;
    flat.setCapStyle(Qt::FlatCap);
    painter.setPen(flat);
    painter.drawLines(drawn.data(), static_cast<int>(drawn.size()));
    // Qt's antialiased fill walks a pixel row's list of cells for every new cell, so one path
    // of thousands of patches (a noisy line's sharp turns) costs the square of the patches on a
    // row. Patches follow the path, so a few dozen at a time lie close together.
    constexpr std::size_t kPatchBatch = 32;
    for (std::size_t first = 0; first < patches.size(); first += kPatchBatch) {
        QPainterPath batch;
        batch.setFillRule(Qt::WindingFill);
        const std::size_t end = std::min(patches.size(), first + kPatchBatch);
        for (std::size_t i = first; i < end; ++i) batch.addPolygon(patches[i]);
        painter.fillPath(batch, pen.color());
    }
    painter.setPen(pen);
    return true;
}

}  // namespace pelmox
