#pragma once

#include <type_traits>

#include <QPainter>
#include <QWidget>

#include "ViewModels/Charts/ChartPlotMemo.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {

// A history chart's canvas: paints `Plot::make(model, size)` on every paint event, from what the
// model has already derived, in the widget's appearance; a plot that may be kept between paints
// is built again only when its series, settings or size changed (ChartPlotMemo). Over a painted
// backdrop (a dashboard card) it lays the backdrop under the plot and is opaque, so that a new
// reading repaints the plot alone and none of the widgets below it; elsewhere it is transparent
// where the plot paints nothing. Stretches both ways. The model must outlive the widget. Main
// thread only.
template <typename Model, typename Plot>
class ChartPlotWidget final : public QWidget {
  public:
    ChartPlotWidget(const Model& model, QWidget* parent) : QWidget(parent), model_(model) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        PaintedBackdrop::adoptOpacity(*this);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintedBackdrop::layUnder(painter, *this);
        QPainterCanvas canvas(painter, appearanceOf(*this));
        const CanvasSize size{static_cast<double>(width()), static_cast<double>(height())};
        if constexpr (KeptBetweenPaints<Plot>) {
            memo_.plot(model_, size).draw(canvas);
        } else {
            Plot::make(model_, size).draw(canvas);
        }
    }

  private:
    // Only for plots that may be kept.
    struct NoMemo {};
    const Model& model_;
    [[no_unique_address]] std::conditional_t<KeptBetweenPaints<Plot>, ChartPlotMemo<Model, Plot>, NoMemo> memo_;
};

}  // namespace pelmox
