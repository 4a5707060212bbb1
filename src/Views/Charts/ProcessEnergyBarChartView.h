#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ViewModels/Charts/AppInfoTipTrigger.h"
#include "ViewModels/Charts/Energy/ProcessEnergyBarChartModel.h"

class QVBoxLayout;

namespace pelmox {

// The energy bars of the energy chart: one row per consumer of ProcessEnergyBarChartModel with
// its colour dot, display label (shortened in the middle), forecast pill, bar, energy and
// forecast headline; "Collecting data…" without rows. A row of a process carries its
// application tip when `describe` is given. Rows are rebuilt only when what they show changes,
// so an open tip survives a refresh with the same figures. Texts follow the text scale; names
// are plain text. Main thread only.
class ProcessEnergyBarChartView final : public QWidget {
  public:
    explicit ProcessEnergyBarChartView(AppInfoTipTrigger::Describe describe = {},
                                       QWidget* parent = nullptr);

    void setInputs(EnergySeries data, EnergySummaries summaries,
                   std::optional<std::map<std::string, ForecastReadout>> forecast);
    const ProcessEnergyBarChartModel& model() const { return model_; }

  private:
    void rebuild();
    QWidget* makeRow(const ProcessEnergyBarChartModel::Row& row,
                     const ProcessEnergyBarChartModel::RowContent& content);

    AppInfoTipTrigger::Describe describe_;
    ProcessEnergyBarChartModel model_{{}, {}, std::nullopt};
    std::optional<std::vector<ProcessEnergyBarChartModel::RowContent>> shown_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace pelmox
