#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "ViewModels/Popover/DetailRow.h"
#include "ViewModels/Shared/BatteryLevelChartInputs.h"

class QVBoxLayout;

namespace pelmox {

class BatteryLevelChartView;
class DetailRowsView;
class LiveSettings;
class SevenDayHistoryNotice;

// The content of the popover's "Battery" section: the battery's rows, a faint divider and the
// battery level chart, or the seven-day notice (80 points high) in the chart's place. Padded 16
// points on both sides. Main thread only; `settings` must outlive it.
class BatteryDetailsSection final : public QWidget {
  public:
    explicit BatteryDetailsSection(LiveSettings& settings, QWidget* parent = nullptr);

    void setRows(const std::vector<DetailRow>& rows);
    // The chart with `inputs`, or the notice for none.
    void setChart(std::optional<BatteryLevelChartInputs> inputs);

    DetailRowsView& rows() const { return *rows_; }
    // The one of the two that is shown, the other null.
    BatteryLevelChartView* chart() const { return chart_; }
    SevenDayHistoryNotice* notice() const { return notice_; }

  private:
    LiveSettings& settings_;
    QVBoxLayout* layout_ = nullptr;
    DetailRowsView* rows_ = nullptr;
    BatteryLevelChartView* chart_ = nullptr;
    SevenDayHistoryNotice* notice_ = nullptr;
};

}  // namespace pelmox
