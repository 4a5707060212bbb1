#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QWidget>

#include "ViewModels/Charts/Energy/ProcessEnergyPlot.h"

namespace pelmox {

class TokenLabel;

// The energy chart's plot area. It draws ProcessEnergyPlot once per derived record (shared by
// every model of unchanged inputs), idle-time setting, size and appearance into a layer and
// repaints from it, so a refresh with the same data keeps the layer and a hover move repaints
// only the strips of the old and the new dashed line from it. While the pointer moves over the plot `hoverX` follows it (clamped to the width) and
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
    bool layerMatches(Appearance appearance, double pixelRatio) const;
    void drawLayer(Appearance appearance, double pixelRatio);
    // The strip the dashed line at `x` covers.
    QRect hoverStrip(double x) const;

    const ProcessEnergyChartModel* model_ = nullptr;
    std::optional<double> hoverX_;
    TokenLabel* placeholder_ = nullptr;
    QImage layer_;
    bool layerValid_ = false;
    // What the layer was drawn from; held so the record cannot be replaced at the same address.
    std::shared_ptr<const ProcessEnergyDerived> layerDerived_;
    bool layerShowsIdleTime_ = true;
    Appearance layerAppearance_ = Appearance::light;
    int layerDraws_ = 0;
};

}  // namespace pelmox
