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

class ColorDot;
class TokenLabel;

// The energy bars of the energy chart: one row per consumer of ProcessEnergyBarChartModel with
// its colour dot, display label (shortened in the middle), forecast pill, bar, energy and
// forecast headline; "Collecting data…" without rows. A row of a process carries its
// application tip when `describe` is given. Rows are built again only when their number or
// lines change; new figures and a moved ranking update the rows in place, so an open tip
// survives a refresh. Texts follow the text scale; names
// are plain text. Main thread only.
class ProcessEnergyBarChartView final : public QWidget {
  public:
    explicit ProcessEnergyBarChartView(AppInfoTipTrigger::Describe describe = {},
                                       QWidget* parent = nullptr);

    void setInputs(EnergySeries data, EnergySummaries summaries,
                   std::optional<std::map<std::string, ForecastReadout>> forecast);
    const ProcessEnergyBarChartModel& model() const { return model_; }

  private:
    // The widgets of a row that a refresh with the same rows updates in place.
    struct ShownRow {
        std::string name;
        QWidget* line;
        ColorDot* dot;
        TokenLabel* label;
        QWidget* pill;  // null without a forecast pill
        QWidget* bar;
        TokenLabel* energy;
        TokenLabel* headline;  // null without a headline
    };

    void rebuild();
    bool sameLines(const std::vector<ProcessEnergyBarChartModel::RowContent>& shown,
                   const std::vector<ProcessEnergyBarChartModel::RowContent>& next) const;
    void showFigures(ShownRow& shown, const ProcessEnergyBarChartModel::Row& row,
                     const ProcessEnergyBarChartModel::RowContent& content);
    QWidget* makeRow(const ProcessEnergyBarChartModel::Row& row,
                     const ProcessEnergyBarChartModel::RowContent& content);

    AppInfoTipTrigger::Describe describe_;
    ProcessEnergyBarChartModel model_{{}, {}, std::nullopt};
    std::optional<std::vector<ProcessEnergyBarChartModel::RowContent>> shown_;
    QVBoxLayout* layout_ = nullptr;
    std::vector<ShownRow> rows_;
};

}  // namespace pelmox
