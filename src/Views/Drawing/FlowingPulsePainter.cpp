#include "Views/Drawing/FlowingPulsePainter.h"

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

void strokeWith(QPainter& painter, const PulseStroke& stroke, const QLinearGradient& gradient,
                double width) {
    QPen pen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawLine(QPointF(stroke.segment.from.x, stroke.segment.from.y),
                     QPointF(stroke.segment.to.x, stroke.segment.to.y));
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
