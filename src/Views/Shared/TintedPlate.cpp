/*
 * Paints a rounded plate in one colour token, resolved against the widget's appearance at each
 * paint, so a palette change needs only a repaint.
 */
#include "Views/Shared/TintedPlate.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

TintedPlate::TintedPlate(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {}

void TintedPlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    QPainterPath plate;
    // A pen of width 1 is centred on its path, so the half-unit inset keeps the whole outline
    // inside: on a plate 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    const QRectF bounds = style_.strokeOpacity ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    plate.addRoundedRect(bounds, style_.cornerRadius, style_.cornerRadius);
    painter.fillPath(plate, resolvedColor(style_.color, appearance, style_.fillOpacity));
    if (style_.strokeOpacity) {
        painter.setPen(QPen(resolvedColor(style_.color, appearance, *style_.strokeOpacity), 1));
        painter.drawPath(plate);
    }
}

void TintedPlate::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
