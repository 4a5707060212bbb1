#include "Views/Shared/FocusRing.h"

#include <QPainter>
#include <QWidget>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(resolvedColor(SystemColors::accent(), appearance), focusRingWidth));
    const double inset = focusRingWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter.restore();
}

void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double cornerRadius) {
    if (widget.hasFocus()) paintFocusRing(painter, QRectF(widget.rect()), cornerRadius, appearanceOf(widget));
}

}  // namespace pelmox
