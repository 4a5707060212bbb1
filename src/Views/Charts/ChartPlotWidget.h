#pragma once

#include <QPainter>
#include <QWidget>

#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

// A history chart's canvas: paints `Plot::make(model, size)` on every paint event, from what the
// model has already derived, in the widget's appearance. Transparent where the plot paints
// nothing; stretches both ways. The model must outlive the widget. Main thread only.
template <typename Model, typename Plot>
class ChartPlotWidget final : public QWidget {
  public:
    ChartPlotWidget(const Model& model, QWidget* parent) : QWidget(parent), model_(model) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPainterCanvas canvas(painter, appearanceOf(*this));
        Plot::make(model_, {static_cast<double>(width()), static_cast<double>(height())}).draw(canvas);
    }

  private:
    const Model& model_;
};

}  // namespace pelmox
