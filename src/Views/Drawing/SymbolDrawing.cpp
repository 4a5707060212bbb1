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
    path.closeSubpath();
    return path;
}

}  // namespace pelmox::symbols
