#pragma once

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox::test {

// A backdrop that paints a gradient, as the popover's window and the dashboard paint theirs: any
// area laid in the wrong place shows.
class GradientBackdrop final : public QWidget, public PaintedBackdrop {
  public:
    void paintBackdrop(QPainter& painter, const QRect& area) override {
        painter.save();
        painter.translate(-area.topLeft());
        paintSurface(painter);
        painter.restore();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSurface(painter);
    }

  private:
    void paintSurface(QPainter& painter) const {
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(20, 30, 60));
        gradient.setColorAt(1, QColor(70, 20, 40));
        painter.fillRect(rect(), gradient);
    }
};

}  // namespace pelmox::test
