/*
 * Turns an open arc with a timer that runs only between show and hide. Each tick advances angle_
 * and asks for a repaint, and paintSpinner() draws the ring from that angle alone.
 */
#include "Views/Shared/ProgressSpinner.h"

#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {

ProgressSpinner::ProgressSpinner(Color color, double diameter, int frame, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), diameter_(diameter) {
    setFixedSize(frame, frame);
    setAccessibleName(QStringLiteral("In progress"));
}

void paintSpinner(QPainter& painter, QPointF centre, double diameter, const QColor& color, double angle) {
    const double line = std::max(1.0, diameter / 8);
    const double side = diameter - line;
    const QRectF ring(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.25);
    painter.setPen(QPen(track, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counterclockwise from three o'clock in sixteenths of a degree.
    const int start = static_cast<int>(std::lround((90 - angle) * 16));
    painter.drawArc(ring, start, -270 * 16);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSpinner(painter, QRectF(rect()).center(), diameter_, resolvedColor(color_, appearanceOf(*this)), angle_);
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    // Reduced motion is read only here, so a change takes effect at the next show.
    if (!reduceMotionOf(*this)) timer_.start(frameIntervalMs, this);
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void ProgressSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The angle wraps at a full turn: 354 + 6 becomes 0.
    angle_ = std::fmod(angle_ + degreesPerFrame, 360.0);
    update();
}

void ProgressSpinner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
