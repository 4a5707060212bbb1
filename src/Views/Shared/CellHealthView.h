#pragma once

#include <QWidget>

#include "Models/Power/BatteryDiagnostics.h"

namespace pelmox {

// The pack's per-cell voltage, resistance and capacity, one centred row per cell with its tip
// (a cell of high resistance in orange), then the centred balance verdict. Empty without cells.
class CellHealthView final : public QWidget {
  public:
    explicit CellHealthView(QWidget* parent = nullptr);

    // Rebuilds the rows when `cells` differ from those shown.
    void setCellHealth(const std::optional<CellHealth>& cells);

  private:
    void rebuild();

    std::optional<CellHealth> cells_;
};

}  // namespace pelmox
