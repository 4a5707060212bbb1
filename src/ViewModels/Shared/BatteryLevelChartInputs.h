#pragma once

#include <optional>
#include <string>

#include "Models/History/ForecastSeries.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// What the battery level chart, and the dashboard's card around it, show on a Mac without a
// battery in place of a plot.
inline constexpr char noBatteryText[] = "No battery";

// What a host hands the battery level chart. The popover keeps the defaults; the dashboard card
// passes no title, the inferred charge limit and a minimum plot height of 72.
struct BatteryLevelChartInputs {
    PowerSampleList samples;  // oldest first
    std::optional<std::string> title = "Battery Level";
    std::optional<int> inferredChargeLimit;  // percent
    std::optional<ForecastSeries> pelmoxForecast;
    std::optional<ForecastSeries> systemForecast;
    // The percentage the rest of the application shows now; the history is shifted to meet it.
    std::optional<int> currentDisplayPercent;
    double chartMinHeight = 100;
    // False on a Mac without a battery: "No battery" stands in for the plot, whatever the samples.
    bool batteryInstalled = true;
};

}  // namespace pelmox
