#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ViewModels/Dashboard/CardBodyValues.h"

class QVBoxLayout;

namespace pelmox {

class CardBodyRefresh;
class ProcessEnergyChartView;
class SevenDayHistoryNotice;
class TokenLabel;
struct DashboardEnvironment;

// The "topProcesses" card's body: the leader (the first process with its energy, in orange,
// under a faint border) and a divider, the PROCESS / ENERGY / NOW W header and one row per
// ranked process with its activity tick; the header and "Collecting per-app energy…" while
// nothing is ranked. Process names are plain text. Follows the energy caches of the dashboard's
// window. Main thread only; the environment outlives the body.
class TopProcessesCardBody final : public QWidget {
  public:
    explicit TopProcessesCardBody(const DashboardEnvironment& environment, QWidget* parent = nullptr);
    ~TopProcessesCardBody() override;

    const std::vector<TopProcessesCardValues::Row>& rows() const { return rows_; }
    // The leader block; none while nothing is ranked.
    QWidget* leader() const { return leader_; }
    TokenLabel* placeholder() const { return placeholder_; }
    // The activity ticks of the rows, in order.
    std::vector<double> tickOpacities() const;

  private:
    void refresh();
    void rebuild();
    void showFigures();
    void fitColumns();

    const DashboardEnvironment& environment_;
    std::vector<TopProcessesCardValues::Row> rows_;
    bool built_ = false;
    QVBoxLayout* stack_ = nullptr;
    std::vector<QWidget*> parts_;
    std::vector<QWidget*> processRows_;
    QWidget* leader_ = nullptr;
    TokenLabel* placeholder_ = nullptr;
    std::unique_ptr<CardBodyRefresh> refresh_;  // last: ends before the widgets go
};

// The "energyByApp" and "aiEnergy" cards' body: the energy chart of the dashboard's window (per
// app with the app forecasts, or per AI agent keyed by display name), or only the seven-day
// notice on the long windows without a day of history. Main thread only.
class EnergyChartCardBody final : public QWidget {
  public:
    enum class Kind { apps, aiAgents };

    EnergyChartCardBody(const DashboardEnvironment& environment, Kind kind, QWidget* parent = nullptr);
    ~EnergyChartCardBody() override;

    ProcessEnergyChartView& chart() const { return *chart_; }
    SevenDayHistoryNotice& notice() const { return *notice_; }

  private:
    void refresh();

    const DashboardEnvironment& environment_;
    const Kind kind_;
    ProcessEnergyChartView* chart_ = nullptr;
    SevenDayHistoryNotice* notice_ = nullptr;
    std::unique_ptr<CardBodyRefresh> refresh_;  // last: ends before the widgets go
};

// A card header's window label, "last 7 days", on a faint rounded plate.
class WindowLabelChip final : public QWidget {
  public:
    explicit WindowLabelChip(const std::string& text, QWidget* parent = nullptr);
    void setText(const std::string& text);
    TokenLabel& label() const { return *label_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TokenLabel* label_ = nullptr;
};

}  // namespace pelmox
