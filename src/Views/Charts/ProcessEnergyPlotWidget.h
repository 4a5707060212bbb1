#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

#include "ViewModels/Charts/Energy/ProcessEnergyPlot.h"

namespace pelmox {

class TokenLabel;

// The energy chart's plot area. It draws ProcessEnergyPlot once per model, size and appearance
// into a layer and repaints from it, so a hover move costs a copy of the layer and the dashed
// line. While the pointer moves over the plot `hoverX` follows it (clamped to the width) and
// `hoverChanged` is called; leaving clears it. For the placeholder it draws the empty grid with
// "Collecting data…" over it and does not follow the pointer. Main thread only; the model must
// outlive its use here (set a new one, or null, before it goes).
class ProcessEnergyPlotWidget final : public QWidget {
  public:
    explicit ProcessEnergyPlotWidget(QWidget* parent = nullptr);

    void setModel(const ProcessEnergyChartModel* model);
    std::optional<double> hoverX() const { return hoverX_; }
    // The width hover positions are measured against (the widget's, at least 1).
    double chartWidth() const;

    std::function<void()> hoverChanged;

    // How often the layer was drawn (test and benchmark hook).
    int layerDraws() const { return layerDraws_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setHoverX(std::optional<double> x);
    void invalidateLayer();
    void drawLayer(Appearance appearance, double pixelRatio);

    const ProcessEnergyChartModel* model_ = nullptr;
    std::optional<double> hoverX_;
    TokenLabel* placeholder_ = nullptr;
    QImage layer_;
    bool layerValid_ = false;
    Appearance layerAppearance_ = Appearance::light;
    int layerDraws_ = 0;
};

}  // namespace pelmox
