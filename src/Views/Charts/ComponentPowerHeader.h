#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"

class QHBoxLayout;

namespace pelmox {

class ComponentPowerCellView;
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
// is never wider than its least readout. Main thread only.
class ComponentPowerStatRow final : public QWidget {
  public:
    explicit ComponentPowerStatRow(QWidget* parent = nullptr);

    // Rebuilt only when the items changed.
    void setItems(std::vector<ComponentPowerStrip::StatItem> items);
    const std::vector<ComponentPowerStrip::StatItem>& items() const { return items_; }
    // The lines the readouts take at the present width.
    int lineCount() const { return lines_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Places the readouts in `width` when `place`; the height they take and their line count.
    std::pair<int, int> arrange(int width, bool place) const;

    std::vector<ComponentPowerStrip::StatItem> items_;
    std::vector<QWidget*> stats_;
    std::vector<QWidget*> dividers_;  // dividers_[i] stands before stats_[i + 1]
    int lines_ = 1;
};

}  // namespace pelmox
