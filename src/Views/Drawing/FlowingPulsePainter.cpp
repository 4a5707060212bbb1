#include "Views/Drawing/FlowingPulsePainter.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

QLinearGradient gradientFor(const PulseStroke& stroke, const PulseGradient& stops,
                            const QColor& base) {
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

// The part of the segment the gradient can colour. Beyond the gradient's ends it is transparent,
// so stroking the rest of a long cable would blend nothing at full cost. The part reaches a few
// points past the gradient's ends, so that its round caps and edge smoothing fall where the
// gradient is transparent and the pixels come out as with the whole segment; an end of the
// segment within that reach is kept exactly.
std::pair<QPointF, QPointF> visiblePart(const PulseStroke& stroke, double width) {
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
    return {start > 0 ? QPointF(s.from.x + ux * start, s.from.y + uy * start) : from,
            end < length ? QPointF(s.from.x + ux * end, s.from.y + uy * end) : to};
}

void strokeWith(QPainter& painter, const PulseStroke& stroke, const QLinearGradient& gradient,
                double width) {
    QPen pen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    const auto [from, to] = visiblePart(stroke, width);
    painter.drawLine(from, to);
}

}  // namespace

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
        strokeWith(painter, stroke, gradientFor(stroke, bloom, base),
                   style.lineWidth + style.bloomExtraWidth);
        strokeWith(painter, stroke, gradientFor(stroke, core, base),
                   style.lineWidth + style.coreExtraWidth);
    }
    painter.restore();
}

}  // namespace pelmox
