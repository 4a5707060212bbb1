#pragma once

#include <vector>

#include <QWidget>

#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

namespace pelmox {

// The value labels left of the energy chart's plot, each ending `yLabelGap` points before the
// plot and centred on its grid line; a label wider than its room shrinks a little, then ends in
// "…". The widget reaches `overhang()` points above and below the plot so the top and bottom
// labels are not cut. 13 pt monospaced, scaled; dimmed for the placeholder. Main thread only.
class EnergyValueAxis final : public QWidget {
  public:
    explicit EnergyValueAxis(QWidget* parent = nullptr);

    void setLabels(std::vector<ProcessEnergyChartModel::ValueLabel> labels, bool dimmed);
    const std::vector<ProcessEnergyChartModel::ValueLabel>& labels() const { return labels_; }
    // Half a label's height: how far the column reaches past the plot's top and bottom.
    int overhang() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<ProcessEnergyChartModel::ValueLabel> labels_;
    bool dimmed_ = false;
};

// The five time labels under the energy chart's plot (ProcessEnergyChartModel::TimeLabel), at
// their natural width, 11 pt monospaced, scaled; in the compact form each is turned 20°
// counterclockwise about its centre. Dimmed for the placeholder. Main thread only.
class EnergyTimeAxis final : public QWidget {
  public:
    explicit EnergyTimeAxis(QWidget* parent = nullptr);

    void setLabels(std::vector<ProcessEnergyChartModel::TimeLabel> labels, bool dimmed,
                   bool tilted);
    const std::vector<ProcessEnergyChartModel::TimeLabel>& labels() const { return labels_; }
    bool tilted() const { return tilted_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<ProcessEnergyChartModel::TimeLabel> labels_;
    bool dimmed_ = false;
    bool tilted_ = false;
};

}  // namespace pelmox
