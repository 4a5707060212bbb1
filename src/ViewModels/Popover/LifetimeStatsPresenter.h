#pragma once

#include <vector>

#include "Models/Power/BatteryDiagnostics.h"
#include "ViewModels/Popover/DetailRow.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// The figures the battery keeps over its whole life: pack age, average temperature, temperature
// range, time at high charge and voltage range, in degrees Celsius whatever the unit setting.
// A figure that is not a number leaves its row out. No Qt.
struct LifetimeStatsPresenter {
    // No rows without diagnostics or lifetime statistics.
    static std::vector<DetailRow> rows(const DisplayState& state);
    static std::vector<DetailRow> rows(const LifetimeStats& stats);
};

}  // namespace pelmox
