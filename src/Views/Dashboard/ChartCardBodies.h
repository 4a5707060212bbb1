#pragma once

#include <memory>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Dashboard/CardBodyValues.h"

namespace pelmox {

class BatteryLevelChartView;
class CardBodyRefresh;
class ComponentPowerChartView;
class ComponentPowerView;
class HistoricalCoverageLabel;
class PowerFlowChartView;
class SevenDayHistoryNotice;
class TokenLabel;
struct DashboardEnvironment;

// The "systemPower" card's body: per-component power over the dashboard's window with its
// coverage caption; the live component breakdown while the window holds fewer than two samples;
// only the seven-day notice on the long windows without a day of history. Follows the view
// model and the settings. Main thread only; the environment outlives the body.
class SystemPowerCardBody final : public QWidget {
  public:
    explicit SystemPowerCardBody(const DashboardEnvironment& environment, QWidget* parent = nullptr);
    ~SystemPowerCardBody() override;

    HistoryCardShows shows() const { return shows_; }
    ComponentPowerView& live() const { return *live_; }
    ComponentPowerChartView& chart() const { return *chart_; }
    HistoricalCoverageLabel& coverage() const { return *coverage_; }

  private:
    void refresh();

    const DashboardEnvironment& environment_;
    HistoryCardShows shows_ = HistoryCardShows::standIn;
    SevenDayHistoryNotice* notice_ = nullptr;
    ComponentPowerView* live_ = nullptr;
    QWidget* chartStack_ = nullptr;
    ComponentPowerChartView* chart_ = nullptr;
    HistoricalCoverageLabel* coverage_ = nullptr;
    std::unique_ptr<CardBodyRefresh> refresh_;  // last: ends before the widgets go
};

// The "powerFlow" and "batteryLevel" cards' body: power in against load, or the battery level
// with its forecasts and the inferred charge limit, over the dashboard's window with a coverage
// caption; "Collecting data…" without samples; only the seven-day notice on the long windows
// without a day of history. Main thread only; the environment outlives the body.
class HistoricalChartCardBody final : public QWidget {
  public:
    using Chart = HistoricalChartCardValues::Chart;

    HistoricalChartCardBody(const DashboardEnvironment& environment, Chart chart, QWidget* parent = nullptr);
    ~HistoricalChartCardBody() override;

    HistoryCardShows shows() const { return shows_; }
    PowerFlowChartView* powerFlow() const { return powerFlow_; }
    BatteryLevelChartView* batteryLevel() const { return batteryLevel_; }
    HistoricalCoverageLabel& coverage() const { return *coverage_; }
    TokenLabel& collecting() const { return *collecting_; }

  private:
    void refresh();

    const DashboardEnvironment& environment_;
    const Chart chart_;
    HistoryCardShows shows_ = HistoryCardShows::standIn;
    SevenDayHistoryNotice* notice_ = nullptr;
    TokenLabel* collecting_ = nullptr;
    QWidget* chartStack_ = nullptr;
    PowerFlowChartView* powerFlow_ = nullptr;
    BatteryLevelChartView* batteryLevel_ = nullptr;
    HistoricalCoverageLabel* coverage_ = nullptr;
    Subscription inferredLimit_;
    std::unique_ptr<CardBodyRefresh> refresh_;  // last: ends before the widgets go
};

}  // namespace pelmox
