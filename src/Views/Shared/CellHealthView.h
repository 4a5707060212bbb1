#pragma once

#include <QWidget>

#include "Models/Power/BatteryDiagnostics.h"
#include "ViewModels/Popover/CellHealthPresenter.h"

namespace pelmox {

// The pack's per-cell voltage, resistance and capacity, one centred row per cell with its tip
// (a cell of high resistance in orange), then the centred balance verdict. Empty without cells.
class CellHealthView final : public QWidget {
  public:
    explicit CellHealthView(QWidget* parent = nullptr);

    // Shows `cells`: the same cells keep their rows and take the new figures.
    void setCellHealth(const std::optional<CellHealth>& cells);

  private:
    static bool sameRows(const CellHealthPresenter& next, const CellHealthPresenter& shown);
    void showReadings();
    void rebuild();

    std::optional<CellHealth> cells_;
    std::optional<CellHealthPresenter> shown_;
    std::vector<QWidget*> rows_;
};

}  // namespace pelmox
