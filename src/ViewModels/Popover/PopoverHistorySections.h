#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Devices/MacModel.h"
#include "Models/History/HistoricalCoverageSummary.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/PowerViewModel/PowerHistoryCache.h"
#include "ViewModels/Shared/ComponentPowerChartInputs.h"
#include "ViewModels/Shared/PowerFlowChartInputs.h"

namespace pelmox {

// What the popover's two history sections ("Power Flow" and "System Power") hand their charts
// for the shared time window. No Qt.
struct PopoverHistorySections {
    static constexpr double noticeMinHeight = 180;
    static constexpr std::string_view powerHistoryTip =
        "Power flow over time. Blue is power in from the charger, orange is system load, and the "
        "central line/fill shows the net charge or drain on the battery.";
    static constexpr std::string_view powerHistoryNote = "Battery flow inferred \u00B7 system inferred";

    // What the "System Power" section shows.
    enum class SystemPowerContent { notice, chart, breakdown };

    // The window's samples; none cached reads as an empty list.
    static PowerSampleList samples(const PowerHistoryCache& cache, HistoryTimeScale scale);
    // The window's coverage; none while it is not known.
    static std::optional<HistoricalCoverageSummary> coverage(
        const std::map<HistoryTimeScale, HistoricalCoverageSummary>& cache, HistoryTimeScale scale);

    // The power flow chart's inputs, compact. The input bus reaches the chart only while external
    // power is connected; the adapter's rating and the Mac's typical greatest load bound it.
    static PowerFlowChartInputs powerFlowInputs(PowerSampleList samples,
                                                const std::optional<PowerState>& reading,
                                                ColorBlindMode colorBlindMode, MacModel activeModel,
                                                std::optional<ForecastReadout> forecast);

    // The component power chart's inputs, compact.
    static ComponentPowerChartInputs componentPowerInputs(
        PowerSampleList samples, const DisplayState& display, std::optional<bool> batteryIsCharging,
        std::map<std::string, ForecastReadout> forecast);

    // The note under the component chart, from the latest live component reading.
    static std::string_view componentQualityNote(const std::optional<ComponentPower>& reading);

    // The week and month windows wait for a day of history; otherwise two samples make a chart
    // and fewer leave the live breakdown.
    static SystemPowerContent systemPowerContent(HistoryTimeScale scale, bool hasDayOfHistory,
                                                 std::size_t sampleCount);
};

}  // namespace pelmox
