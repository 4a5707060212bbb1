#include "Views/Shared/ColorDot.h"

#include <utility>

#include <QPainter>

#include "Views/Drawing/QtColor.h"

namespace pelmox {

ColorDot::ColorDot(Color color, int diameter, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(Color color) {
    if (color == color_) return;
    color_ = std::move(color);
    update();
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(color_, appearanceOf(*this)));
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace pelmox
