/*
 * Draws symbol shapes in one colour; each painting helper sets both pen and brush, so neither
 * depends on what was drawn before, and leaves them changed.
 */
#include "Views/Drawing/SymbolDrawing.h"

#include <QPainter>
#include <QPolygonF>

namespace pelmox::symbols {

void strokePath(QPainter& painter, const QColor& color, const QPainterPath& path) {
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fillPath(QPainter& painter, const QColor& color, const QPainterPath& path) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

QPainterPath polygonPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // addPolygon leaves the outline open; closing it gives a stroke its last edge and join.
    path.closeSubpath();
    return path;
}

void batteryLevel(QPainter& painter, const QColor& color, double fraction, const QPainterPath& cutout) {
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 7, 17, 10), 2.5, 2.5);
    strokePath(painter, color, body);
    QPainterPath inner;
    // The 2-unit outline reaches x = 3.5 inside, so the charge starts 1.5 units clear; at fraction
    // 1 it ends at 17, 1.5 short of 18.5.
    inner.addRoundedRect(QRectF(5, 9.5, 12 * fraction, 5), 1, 1);
    inner.addRoundedRect(QRectF(20.5, 10, 2, 4), 1, 1);
    fillPath(painter, color, cutout.isEmpty() ? inner : inner.subtracted(cutout));
}

}  // namespace pelmox::symbols
