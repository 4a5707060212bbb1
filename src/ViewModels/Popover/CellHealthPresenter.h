#pragma once

#include <string>
#include <vector>

#include "Models/Power/BatteryDiagnostics.h"
#include "Platform/Values/Color.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {

// What the cell-health view shows of the pack's per-cell readings: one row per cell (as many as
// the longest of the three lists; a missing reading is "—") and the balance verdict. No Qt.
struct CellHealthPresenter {
    static constexpr char verdictTip[] =
        "Whether your battery cells are evenly matched. Imbalanced cells reduce usable capacity.";

    struct Row {
        std::string label;     // "Cell 1:"
        std::string readings;  // "4.12V | 45mΩ | 5100mAh"
        // More than 20 % above the mean resistance: the readings are drawn orange.
        bool highResistance = false;
        std::string tip;
        std::string accessibilityLabel;

        bool operator==(const Row&) const = default;
    };

    std::vector<Row> rows;
    std::string verdict;  // "Balanced ✓" or "Imbalanced ⚠"
    Color verdictColor = ThemeColors::green();

    static CellHealthPresenter from(const CellHealth& cells);
};

}  // namespace pelmox
