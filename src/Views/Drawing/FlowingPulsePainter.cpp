#include "Views/Drawing/FlowingPulsePainter.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

// The part of a segment a pulse's gradient can colour, and whether its ends need round caps.
struct VisiblePart {
    QPointF from;
    QPointF to;
    bool roundCaps = true;
};

// Beyond the gradient's ends the stroke is transparent, so stroking the rest of a long cable
// would blend nothing at full cost. The part reaches a few points past the gradient's ends, so
// that its ends and edge smoothing fall where the gradient is transparent and the pixels come
// out as with the whole segment; an end of the segment within that reach is kept exactly.
VisiblePart visiblePart(const PulseStroke& stroke, double width) {
    const PulseSegment& s = stroke.segment;
    const QPointF from(s.from.x, s.from.y), to(s.to.x, s.to.y);
    const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0)) return {from, to};
    const double ux = dx / length, uy = dy / length;
    const auto along = [&](const CanvasPoint& p) { return (p.x - s.from.x) * ux + (p.y - s.from.y) * uy; };
    const double a = along(stroke.gradientStart), b = along(stroke.gradientEnd);
    const double reach = width / 2 + 4;
    const double start = std::min(a, b) - reach, end = std::max(a, b) + reach;
    return {.from = start > 0 ? QPointF(s.from.x + ux * start, s.from.y + uy * start) : from,
            .to = end < length ? QPointF(s.from.x + ux * end, s.from.y + uy * end) : to,
            // A slanted edge smooths a little differently where a flat cap ends it.
            .roundCaps = start <= 0 || end >= length || (dx != 0 && dy != 0)};
}

void strokeWith(QPainter& painter, const PulseStroke& stroke, const QLinearGradient& gradient,
                double width) {
    const VisiblePart part = visiblePart(stroke, width);
    // Round caps show only at the segment's own ends; where both ends of a level or upright run
    // are cut the cheaper flat ones end in the transparent part all the same.
    QPen pen(QBrush(gradient), width, Qt::SolidLine, part.roundCaps ? Qt::RoundCap : Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawLine(part.from, part.to);
}

}  // namespace

QLinearGradient flowingPulseGradient(const PulseStroke& stroke, const PulseGradient& stops, const QColor& base) {
    QLinearGradient gradient(QPointF(stroke.gradientStart.x, stroke.gradientStart.y),
                             QPointF(stroke.gradientEnd.x, stroke.gradientEnd.y));
    for (const auto& stop : stops) {
        QColor c = base;
        c.setAlphaF(static_cast<float>(base.alphaF() * stop.opacity));
        gradient.setColorAt(stop.location, c);
    }
    gradient.setSpread(QGradient::PadSpread);  // transparent beyond the span's ends
    return gradient;
}

void strokeFlowingPulse(QPainter& painter, const std::vector<PulseSegment>& segments,
                        const Color& color, Appearance appearance, double time, bool reversed,
                        bool reduceMotion, const FlowingPulseStyle& style) {
    const auto frame = FlowingPulse::frame(segments, time, reversed, reduceMotion, style);
    if (!frame || frame->strokes.empty()) return;
    const QColor base = resolvedColor(color, appearance);
    const auto bloom = FlowingPulse::bloomGradient(style);
    const auto core = FlowingPulse::coreGradient(style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& stroke : frame->strokes) {
        strokeWith(painter, stroke, flowingPulseGradient(stroke, bloom, base),
                   style.lineWidth + style.bloomExtraWidth);
        strokeWith(painter, stroke, flowingPulseGradient(stroke, core, base),
                   style.lineWidth + style.coreExtraWidth);
    }
    painter.restore();
}

}  // namespace pelmox
