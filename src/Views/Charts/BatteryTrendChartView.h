#pragma once

#include <QWidget>

#include "ViewModels/Charts/BatteryTrendModel.h"

class QHBoxLayout;

namespace pelmox {

class TokenLabel;
class BatteryTrendPlotWidget;

// A battery trend chart: with two days or more, the value axis left of the plot, the current
// value right of it, the forecast readout and the date labels beneath (as many as the measured
// row holds); with fewer, a large present value and a short note. BatteryTrendModel derives
// every text, BatteryTrendPlot draws the plot. Hosts assign new inputs whenever their sources
// publish; the day reduction runs again only when the log differs. Main thread only.
//
// On a Mac without a battery (setBatteryInstalled(false)) the chart says so: with no history
// only "No battery installed.", with the history of a battery since removed its trend under
// "From the removed battery" (the host passes no present value then).
class BatteryTrendChartView : public QWidget {
  public:
    void setBatteryInstalled(bool installed);
    bool batteryInstalled() const { return batteryInstalled_; }

    const BatteryTrendModel& model() const { return model_; }
    const BatteryTrendDays& days() const { return days_; }
    // The measured width of the date-label row (0 until it was laid out).
    double dateRowWidth() const { return dateRowWidth_; }

  protected:
    BatteryTrendChartView(BatteryTrendKind kind, QWidget* parent);

    void showInputs(BatteryTrendInputs inputs);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildChart();
    void buildPlaceholder();
    void rebuild();
    void showDateRow();

    BatteryTrendKind kind_;
    BatteryTrendDays days_;
    BatteryTrendModel model_;
    double dateRowWidth_ = 0;
    bool shownOnce_ = false;
    bool batteryInstalled_ = true;

    QWidget* chart_ = nullptr;
    QWidget* chartArea_ = nullptr;
    TokenLabel* upperLabel_ = nullptr;
    TokenLabel* lowerLabel_ = nullptr;
    BatteryTrendPlotWidget* plot_ = nullptr;
    TokenLabel* value_ = nullptr;
    TokenLabel* readout_ = nullptr;
    QWidget* dateRow_ = nullptr;
    QHBoxLayout* dateLayout_ = nullptr;

    TokenLabel* batteryNote_ = nullptr;
    QWidget* placeholder_ = nullptr;
    TokenLabel* placeholderNote_ = nullptr;
    TokenLabel* placeholderValue_ = nullptr;
    TokenLabel* placeholderDesign_ = nullptr;
};

// The battery's maximum capacity per day, in percent of its design capacity.
class HealthTrendView final : public BatteryTrendChartView {
  public:
    explicit HealthTrendView(QWidget* parent = nullptr);

    // `currentHealth` stands in for the last logged day in the value and the summary.
    void setInputs(std::vector<CapacityLogEntry> entries, std::optional<double> currentHealth = std::nullopt,
                   std::optional<ForecastSeries> forecast = std::nullopt);
};

// The battery's charge-cycle count per day, with the design count as a dashed line.
class CycleTrendView final : public BatteryTrendChartView {
  public:
    explicit CycleTrendView(QWidget* parent = nullptr);

    void setInputs(std::vector<CapacityLogEntry> entries, std::optional<std::int64_t> designCycleCount,
                   std::optional<std::int64_t> currentCycles = std::nullopt,
                   std::optional<ForecastSeries> forecast = std::nullopt);
};

}  // namespace pelmox
