#include "Views/Shared/ProgressSpinner.h"

#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

#include "Views/Drawing/QtColor.h"
#include "Views/Shared/HostEnvironment.h"

namespace pelmox {

ProgressSpinner::ProgressSpinner(Color color, double diameter, int frame, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), diameter_(diameter) {
    setFixedSize(frame, frame);
    setAccessibleName(QStringLiteral("In progress"));
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(1.0, diameter_ / 8);
    const double side = diameter_ - line;
    const QRectF ring(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    const Appearance appearance = appearanceOf(*this);
    painter.setPen(QPen(resolvedColor(color_, appearance, 0.25), line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(resolvedColor(color_, appearance), line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counterclockwise from three o'clock in sixteenths of a degree.
    const int start = static_cast<int>(std::lround((90 - angle_) * 16));
    painter.drawArc(ring, start, -270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent* event) {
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
    angle_ = std::fmod(angle_ + degreesPerFrame, 360.0);
    update();
}

void ProgressSpinner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
