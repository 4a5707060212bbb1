/*
 * Strokes a rounded rectangle in the accent colour; the shorter forms lead to the overload that
 * takes a style.
 */
#include "Views/Shared/FocusRing.h"

#include <QPainter>
#include <QWidget>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, Appearance appearance) {
    paintFocusRing(painter, rect, FocusRingStyle{.cornerRadius = cornerRadius}, appearance);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, const FocusRingStyle& style, Appearance appearance) {
    // Paired with restore below, so the caller's pen and brush survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(resolvedColor(SystemColors::accent(), appearance, style.opacity), style.width));
    const double inset = style.inset;
    // With the default inset of half the width, a 2 point stroke centred on this path ends exactly
    // at the edge of `rect`.
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), style.cornerRadius, style.cornerRadius);
    painter.restore();
}

void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double cornerRadius) {
    if (widget.hasFocus()) paintFocusRing(painter, QRectF(widget.rect()), cornerRadius, appearanceOf(widget));
}

}  // namespace pelmox
