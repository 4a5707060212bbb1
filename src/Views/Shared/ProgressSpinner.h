#pragma once

#include <QBasicTimer>
#include <QPointF>
#include <QWidget>

#include "Platform/Values/Color.h"

class QColor;
class QPainter;

namespace pelmox {

// The indicator's picture: a faint ring with an open arc of `color` turned `angle` degrees
// clockwise, `diameter` across, about `centre`.
void paintSpinner(QPainter& painter, QPointF centre, double diameter, const QColor& color, double angle);

// An indeterminate circular progress indicator: an open arc that turns while the spinner is
// visible, painted in a colour token, centred in its fixed square frame. With reduced motion
// the arc stands still.
class ProgressSpinner final : public QWidget {
  public:
    // `diameter` of the arc inside a square of `frame` points.
    ProgressSpinner(Color color, double diameter, int frame, QWidget* parent = nullptr);

    // Whether the arc is turning now.
    bool isSpinning() const { return timer_.isActive(); }
    // Degrees, clockwise.
    double angle() const { return angle_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    static constexpr int frameIntervalMs = 16;
    static constexpr double degreesPerFrame = 6;  // one turn a second

    Color color_;
    double diameter_;
    double angle_ = 0;
    QBasicTimer timer_;
};

}  // namespace pelmox
