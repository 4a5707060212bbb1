/*
 * Fills a fixed-size widget with one ellipse, resolving the stored colour token only while
 * painting, so a new colour needs just a repaint.
 */
#include "Views/Shared/ColorDot.h"

#include <utility>

#include <QPainter>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

ColorDot::ColorDot(Color color, int diameter, QWidget* parent, double opacity)
    : QWidget(parent), color_(std::move(color)), opacity_(opacity) {
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(Color color, double opacity) {
    // Repeated calls with the same colour and opacity schedule no repaint.
    if (color == color_ && opacity == opacity_) return;
    color_ = std::move(color);
    opacity_ = opacity;
    update();
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(color_, appearanceOf(*this), opacity_));
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace pelmox
