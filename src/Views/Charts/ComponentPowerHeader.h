#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"

class QHBoxLayout;

namespace pelmox {

class ComponentPowerCellView;
class TokenLabel;
class WrappingRowLayout;
class ComponentPowerTotalCell;

// The component power chart's instrument strip: the TOTAL cell, then the series and rail cells
// with hairlines between them, on one rounded, outlined band. A click on a series cell or on
// TOTAL hands the isolation it asks for to `isolate`. Main thread only.
class ComponentPowerInstrumentStrip final : public QWidget {
  public:
    using Isolate = std::function<void(std::optional<std::string>)>;

    ComponentPowerInstrumentStrip(Isolate isolate, QWidget* parent = nullptr);

    // Shows the model's cells; cells that stay keep their widget, so their fades run on.
    void refresh(const ComponentPowerChartModel& model);

    ComponentPowerTotalCell* totalCell() const { return total_; }
    std::vector<ComponentPowerCellView*> cells() const { return cells_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Isolate isolate_;
    QHBoxLayout* row_ = nullptr;
    ComponentPowerTotalCell* total_ = nullptr;
    std::vector<ComponentPowerCellView*> cells_;
    std::vector<QWidget*> rules_;
    std::optional<std::string> isolated_;
};

// A row of labelled readouts with their info tips, dots between them, pushed to the leading
// edge: the AVG / SESSION / LIFETIME row and the DC IN / BATT row. A readout never shrinks: where
// the next one does not fit beside the others, it starts a new line (without a dot), so the row
// is never wider than its widest readout. Main thread only.
class ComponentPowerStatRow final : public QWidget {
  public:
    explicit ComponentPowerStatRow(QWidget* parent = nullptr);

    // Rebuilt only when the items changed.
    void setItems(std::vector<ComponentPowerStrip::StatItem> items);
    const std::vector<ComponentPowerStrip::StatItem>& items() const { return items_; }
    // The lines the readouts take at the present width.
    int lineCount() const;

  private:
    WrappingRowLayout* row_ = nullptr;
    std::vector<ComponentPowerStrip::StatItem> items_;
    std::vector<QWidget*> stats_;
    std::vector<TokenLabel*> values_;
};

}  // namespace pelmox
