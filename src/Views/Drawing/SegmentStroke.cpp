#include "Views/Drawing/SegmentStroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "ViewModels/Drawing/CanvasPath.h"
#include "Views/Drawing/ColumnRaster.h"

namespace pelmox {
namespace {

// Fewer segments than this are cheap enough for Qt's own stroke.
constexpr std::size_t kMinimumSegments = 64;
constexpr double kFlatness = 0.25;  // device pixels
constexpr double kStraightness = 0.05;  // device pixels
constexpr int kDeepestSplit = 10;

QPointF qpoint(CanvasPoint point) { return {point.x, point.y}; }

// A vector's length: std::hypot guards against overflow no pixel coordinate comes near, at
// several times the cost, and a long line asks for a few lengths a segment.
double lengthOf(QPointF vector) { return std::sqrt(vector.x() * vector.x() + vector.y() * vector.y()); }

// How far the farther of `p1` and `p2` lies from the line through `p0` and `p3`, the chord's
// length taken once.
double bulgeOf(QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
    const QPointF chord = p3 - p0;
    const double length = lengthOf(chord);
    const auto distance = [&](QPointF point) {
        const QPointF offset = point - p0;
        if (length == 0) return lengthOf(offset);
        return std::abs(chord.x() * offset.y() - chord.y() * offset.x()) / length;
    };
    return std::max(distance(p1), distance(p2));
}

// The cubic from `p0` to `p3` as line ends appended to `points`; a cubic lies within three
// quarters of its control points' distance from its chord.
void flattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double tolerance, int depth,
                  std::vector<QPointF>& points) {
    const double bulge = bulgeOf(p0, p1, p2, p3);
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
           pen.brush().style() == Qt::SolidPattern && paintsByColumns(painter);
}

// A segment of a stroked subpath, with its length and unit direction, each taken once.
struct Segment {
    QPointF from;
    QPointF to;
    double length = 0;
    QPointF direction;
    Segment(QPointF start, QPointF end) : from(start), to(end), length(lengthOf(end - start)) {
        direction = (end - start) / length;
    }
};

// The unit normal on the side a segment's quadrilateral winds positive, of its unit direction.
QPointF normalOf(QPointF direction) { return {direction.y(), -direction.x()}; }

// A few points kept in place: a line asks for a few of them a segment, and allocating each would
// cost more than using it.
template <std::size_t Capacity>
class FewPoints {
  public:
    FewPoints() = default;
    FewPoints(std::initializer_list<QPointF> points) : count_(points.size()) {
        std::copy(points.begin(), points.end(), points_.begin());
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const QPointF* data() const { return points_.data(); }
    QPointF* begin() { return points_.data(); }
    QPointF* end() { return points_.data() + count_; }
    const QPointF* begin() const { return points_.data(); }
    const QPointF* end() const { return points_.data() + count_; }
    auto rbegin() const { return std::make_reverse_iterator(end()); }
    auto rend() const { return std::make_reverse_iterator(begin()); }
    const QPointF& front() const { return points_[0]; }
    const QPointF& back() const { return points_[count_ - 1]; }
    const QPointF& operator[](std::size_t i) const { return points_[i]; }

  private:
    std::array<QPointF, Capacity> points_{};
    std::size_t count_ = 0;
};

// Where a segment's outline crosses one of its ends: the points from its positive side to its
// negative side.
using SegmentEnd = FewPoints<3>;

// One joint of two segments. Both end on the miter line, the bisector through the joint: they
// share that edge, so the rasteriser, which adds coverage, counts no pixel twice (lines thinner
// than a pixel would show every overlap). Beyond the miter limit in widths the outer corner is
// cut off by the bevel, each keeping its half. Where a sharp turn would cut a segment past its
// other end on the inner side, both end flat instead and the joint gets its miter or bevel as a
// polygon of its own, overlapping them on the inner side.
struct Joint {
    SegmentEnd incomingEnd;
    SegmentEnd outgoingStart;
    // Empty unless both end flat: the joint, the incoming segment's outer corner, the miter's tip
    // unless bevelled, the outgoing one's outer corner.
    FewPoints<4> patch;
    double outer = 0;  // with a patch: +1 where the turn leaves the positive side outside, else -1
};

Joint jointOf(const Segment& incoming, const Segment& outgoing, double halfWidth, double miterLimit) {
    const QPointF a = incoming.direction;
    const QPointF b = outgoing.direction;
    const QPointF na = normalOf(a);
    const QPointF nb = normalOf(b);
    const QPointF joint = incoming.to;
    const double cosTurn = a.x() * b.x() + a.y() * b.y();
    const double cosHalfTurn = std::sqrt(std::max(0.0, (1 + cosTurn) / 2));
    const bool bevelled = cosHalfTurn * miterLimit < 1;
    // From the joint to the miter's tip on the positive side (to the inner corner on it when the
    // turn is to that side).
    const QPointF miter = (na + nb) * halfWidth / (1 + cosTurn);
    const double innerReach = std::abs(QPointF::dotProduct(miter, a));
    const double shorter = std::min(incoming.length, outgoing.length);
    const bool fits = innerReach * 2 <= shorter;
    if (cosTurn >= 0 && !bevelled) return {{joint + miter, joint - miter}, {joint + miter, joint - miter}, {}};
    // The side the turn leaves outside: +1 where that is the segments' positive side.
    const double outer = QPointF::dotProduct(b, na) < 0 ? 1 : -1;
    const QPointF outerA = joint + na * outer * halfWidth;
    const QPointF outerB = joint + nb * outer * halfWidth;
    if (fits || cosTurn >= 0) {
        if (!bevelled) return {{joint + miter, joint - miter}, {joint + miter, joint - miter}, {}};
        const QPointF inner = joint - miter * outer;
        const QPointF middle = (outerA + outerB) / 2;
        if (outer > 0) return {{outerA, middle, inner}, {outerB, middle, inner}, {}};
        return {{inner, middle, outerA}, {inner, middle, outerB}, {}};
    }
    const SegmentEnd incomingEnd{joint + na * halfWidth, joint - na * halfWidth};
    const SegmentEnd outgoingStart{joint + nb * halfWidth, joint - nb * halfWidth};
    if (bevelled) return {incomingEnd, outgoingStart, {joint, outerA, outerB}, outer};
    return {incomingEnd, outgoingStart, {joint, outerA, joint + miter * outer, outerB}, outer};
}

// Whether `point` lies within `tolerance` of the segment from `a` to `b`. A chart line asks this
// many times a point, so the square root is taken only where the squared distance is too near
// the squared tolerance for rounding to decide.
bool withinOfSegment(QPointF point, QPointF a, QPointF b, double tolerance) {
    const QPointF chord = b - a;
    const double squared = QPointF::dotProduct(chord, chord);
    const double along = squared > 0 ? std::clamp(QPointF::dotProduct(point - a, chord) / squared, 0.0, 1.0) : 0;
    const QPointF offset = point - (a + chord * along);
    const double distanceSquared = QPointF::dotProduct(offset, offset);
    const double limit = tolerance * tolerance;
    if (distanceSquared < limit * (1 - 1e-9)) return true;
    if (distanceSquared > limit * (1 + 1e-9)) return false;
    return std::sqrt(distanceSquared) <= tolerance;
}

// Leaves out the points of points[0 … count − 1] that lie within `tolerance` of the segment from
// the last kept point to the next one, as do all the points left out since that kept one; the
// kept ones move to the front. Returns how many are kept.
std::size_t withoutStraightPoints(QPointF* points, std::size_t count, double tolerance) {
    constexpr std::size_t kLongestStretch = 32;
    if (count < 3) return count;
    std::size_t kept = 1;  // points[0] stays
    std::size_t anchor = 0;
    for (std::size_t i = 1; i + 1 < count; ++i) {
        const QPointF& from = points[anchor];
        const QPointF& to = points[i + 1];
        bool straight = i - anchor < kLongestStretch;
        for (std::size_t k = anchor + 1; straight && k <= i; ++k) {
            straight = withinOfSegment(points[k], from, to, tolerance);
        }
        if (!straight) {
            points[kept++] = points[i];
            anchor = i;
        }
    }
    points[kept++] = points[count - 1];
    return kept;
}

// The edges from point to point of first … last.
template <typename Iterator>
void addPath(ColumnRaster& raster, Iterator first, Iterator last) {
    if (first == last) return;
    for (Iterator next = std::next(first); next != last; first = next++) raster.addEdge(*first, *next);
}

bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }

// Where one segment's `end` meets the next one's `start`: the first polygon crosses it along
// `end`, the second back along `start`. The stretch the two share at their negative side would
// be added once each way and cancel, so only the rest goes in: where they meet on the miter
// line, nothing at all. The coverage is the same, at half the edges and without the tall ones.
void addJoint(ColumnRaster& raster, const SegmentEnd& end, const SegmentEnd& start) {
    std::size_t shared = 0;
    while (shared < end.size() && shared < start.size() &&
           samePoint(end[end.size() - 1 - shared], start[start.size() - 1 - shared])) {
        ++shared;
    }
    // Up to and including the first shared point, each way.
    const std::size_t endKept = end.size() - (shared > 0 ? shared - 1 : 0);
    const std::size_t startKept = start.size() - (shared > 0 ? shared - 1 : 0);
    addPath(raster, end.begin(), end.begin() + static_cast<std::ptrdiff_t>(endKept));
    addPath(raster, std::make_reverse_iterator(start.begin() + static_cast<std::ptrdiff_t>(startKept)), start.rend());
}

// Where both segments end flat and the patch fills the corner: wound as the segments are, the
// patch runs from the joint out along the incoming end and back along the outgoing one, which
// the segments cross the other way, so those halves of their ends cancel and only the ends'
// inner halves and the patch's outer edges go in.
void addFlatJoint(ColumnRaster& raster, const Joint& joint) {
    const auto& patch = joint.patch;
    const QPointF& point = patch.front();
    if (joint.outer > 0) {
        raster.addEdge(point, joint.incomingEnd.back());
        raster.addEdge(joint.outgoingStart.back(), point);
        addPath(raster, patch.begin() + 1, patch.end());
    } else {
        raster.addEdge(joint.incomingEnd.front(), point);
        raster.addEdge(point, joint.outgoingStart.front());
        addPath(raster, patch.rbegin(), std::prev(patch.rend()));
    }
}

}  // namespace

void appendFlattened(FlatPath& flat, const CanvasPath& path, double tolerance) {
    auto& points = flat.points;
    auto& subpaths = flat.subpaths;
    points.reserve(points.size() + path.elements().size());
    // Subpaths of paths added before this one are finished.
    const std::size_t firstSubpath = subpaths.size();
    const auto startAt = [&](QPointF point) {
        subpaths.push_back({points.size(), 1, false});
        points.push_back(point);
    };
    for (const auto& element : path.elements()) {
        switch (element.verb) {
            case CanvasPath::Verb::move:
                startAt(qpoint(element.to));
                break;
            case CanvasPath::Verb::line:
                if (subpaths.size() == firstSubpath) startAt(QPointF());
                points.push_back(qpoint(element.to));
                subpaths.back().count = points.size() - subpaths.back().first;
                break;
            case CanvasPath::Verb::cubic:
                if (subpaths.size() == firstSubpath) startAt(QPointF());
                flattenCubic(points.back(), qpoint(element.control1), qpoint(element.control2), qpoint(element.to),
                             tolerance, 0, points);
                subpaths.back().count = points.size() - subpaths.back().first;
                break;
            case CanvasPath::Verb::close:
                if (subpaths.size() > firstSubpath) {
                    subpaths.back().closed = true;
                    // What follows a close starts where the closed subpath did.
                    startAt(points[subpaths.back().first]);
                }
                break;
        }
    }
}

std::optional<QRect> columnRasterBounds(const QPainter& painter, QRectF deviceArea) {
    constexpr int kMaximumSide = 8192;
    const QTransform device = painter.deviceTransform();
    QRectF visible = deviceArea;
    if (painter.hasClipping()) visible = visible.intersected(device.mapRect(painter.clipBoundingRect()));
    // The painter's window in device pixels: generous where the device counts in pixels (an
    // image at a scale), and only a limit on the scratch.
    visible = visible.intersected(device.mapRect(QRectF(painter.window())));
    const QRect bounds = visible.isEmpty() ? QRect() : visible.toAlignedRect();
    if (bounds.width() > kMaximumSide || bounds.height() > kMaximumSide) return std::nullopt;
    return bounds;
}

bool paintsByColumns(const QPainter& painter) {
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() > 0 && device.m11() == device.m22() &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter.testRenderHint(QPainter::Antialiasing);
}

ColumnRaster& sharedColumnRaster() {
    thread_local ColumnRaster raster;
    return raster;
}

bool strokeAsSegments(QPainter& painter, const CanvasPath& path, const QPen& pen) {
    if (!qualifies(painter, pen) || path.elements().size() < kMinimumSegments) return false;
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    for (const auto& element : path.elements()) {
        if (element.verb == CanvasPath::Verb::close) return false;
    }
    // In device pixels from here on, points a line through their neighbours passes within a
    // hair of left out.
    // Kept between strokes: a long line's lists outgrow what the allocator hands out cheaply.
    thread_local FlatPath flat;
    flat.points.clear();
    flat.subpaths.clear();
    appendFlattened(flat, path, kFlatness / scale);
    QPointF topLeft(qInf(), qInf());
    QPointF bottomRight(-qInf(), -qInf());
    std::size_t segmentCount = 0;
    for (auto& subpath : flat.subpaths) {
        for (auto* point = flat.begin(subpath); point != flat.end(subpath); ++point) {
            *point = mappedByScale(device, *point);
            topLeft = {std::min(topLeft.x(), point->x()), std::min(topLeft.y(), point->y())};
            bottomRight = {std::max(bottomRight.x(), point->x()), std::max(bottomRight.y(), point->y())};
        }
        subpath.count = withoutStraightPoints(flat.begin(subpath), subpath.count, kStraightness);
        segmentCount += subpath.count - 1;
    }
    if (segmentCount < kMinimumSegments) return false;
    const double halfWidth = pen.widthF() * scale / 2;
    const double miterLimit = pen.miterLimit();
    const double reach = halfWidth * std::max(1.0, miterLimit) + 2;
    const auto bounds =
        columnRasterBounds(painter, QRectF(topLeft, bottomRight).adjusted(-reach, -reach, reach, reach));
    if (!bounds) return false;
    if (bounds->isEmpty()) return true;
    ColumnRaster& raster = sharedColumnRaster();
    raster.begin(*bounds);

    // Square caps reach half the width past a subpath's ends; flat ones stop there.
    const double capReach = pen.capStyle() == Qt::SquareCap ? halfWidth : 0;
    thread_local std::vector<Segment> segments;
    for (const auto& subpath : flat.subpaths) {
        segments.clear();
        const QPointF* points = flat.begin(subpath);
        for (std::size_t i = 1; i < subpath.count; ++i) {
            if (points[i - 1] == points[i]) continue;  // no direction to end across
            segments.emplace_back(points[i - 1], points[i]);
        }
        if (segments.empty()) continue;
        const auto flatEnd = [&](QPointF point, const Segment& segment) {
            const QPointF offset = normalOf(segment.direction) * halfWidth;
            return SegmentEnd{point + offset, point - offset};
        };
        SegmentEnd start = flatEnd(segments.front().from - segments.front().direction * capReach, segments.front());
        addPath(raster, start.rbegin(), start.rend());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& segment = segments[i];
            const bool last = i + 1 == segments.size();
            // With the next segment, if any; built in place.
            const Joint joint = last ? Joint{flatEnd(segment.to + segment.direction * capReach, segment), {}, {}}
                                     : jointOf(segment, segments[i + 1], halfWidth, miterLimit);
            const SegmentEnd& end = joint.incomingEnd;
            // The segment's polygon runs along its positive side to the end, across it, and back
            // along its negative side (every one wound positive); its sides go in here, its ends
            // where they meet the neighbours' (addJoint, addFlatJoint).
            raster.addEdge(start.front(), end.front());
            raster.addEdge(end.back(), start.back());
            if (last) {
                addPath(raster, end.begin(), end.end());
            } else if (!joint.patch.empty()) {
                addFlatJoint(raster, joint);
            } else {
                addJoint(raster, end, joint.outgoingStart);
            }
            start = joint.outgoingStart;
        }
    }
    raster.paint(painter, pen.color());
    return true;
}

}  // namespace pelmox
