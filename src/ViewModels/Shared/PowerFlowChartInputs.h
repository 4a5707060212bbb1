#pragma once

#include <optional>

#include "Models/History/ForecastSeries.h"
#include "Models/Settings/SettingsEnums.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// What a host hands the power flow chart at each refresh. The popover sets `compact`; the
// dashboard card leaves it off.
struct PowerFlowChartInputs {
    PowerSampleList samples;  // the history window, oldest first
    // The hosts pass these three; nothing the chart shows depends on them yet.
    ColorBlindMode colorBlindMode = ColorBlindMode::off;
    std::optional<double> adapterMaxW;
    std::optional<double> deviceMaxLoadW;
    // The system's input bus, shown by the header's bus cell when either is known.
    std::optional<int> systemCurrentMa;
    std::optional<int> systemVoltageMv;
    bool compact = false;
    std::optional<ForecastReadout> forecast;  // shown under the plot
};

}  // namespace pelmox
