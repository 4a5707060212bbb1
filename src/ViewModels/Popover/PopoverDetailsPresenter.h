#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/ForecastSeries.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/Power/PowerState.h"
#include "ViewModels/Popover/DetailRow.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/PowerViewModel/PowerHistoryCache.h"
#include "ViewModels/Shared/BatteryLevelChartInputs.h"

namespace pelmox {

// The popover's two blocks of facts as row tables: the details under the power dial (source, charging
// stage, why charging stops or slows, today's charge range, the two time estimates) and the
// "Battery" section (health, cycles, capacities, temperature, power, current, voltage) with the
// battery level chart or, on the long windows before a day of history exists, the notice.
// A reading is absent before the first poll. Absent, non-positive or non-finite numbers read "—".
struct PopoverDetailsPresenter {
    static constexpr std::string_view chartTitle = "Battery Level";
    static constexpr std::string_view chartTip =
        "Your battery's charge level over time. Green shading shows when your Mac was plugged in.";
    // The notice's height where it stands in for the chart.
    static constexpr double noticeMinHeight = 80;

    // Empty without a reading.
    static std::vector<DetailRow> detailsRows(const DisplayState& state,
                                              const std::optional<PowerState>& reading);
    // Health and cycles always; the reading's rows only with one.
    static std::vector<DetailRow> batteryRows(const DisplayState& state,
                                              const std::optional<PowerState>& reading);

    // "4382 mAh"; "—" below 1.
    static std::string capacityValue(std::int64_t milliampereHours);
    // The magnitude, "843 mA"; "—" below 1.
    static std::string currentValue(std::int64_t milliamperes);
    // "12.67 V"; "—" below 1.
    static std::string voltageValue(std::int64_t millivolts);
    // The magnitude with one fraction digit, "7.5 W"; "—" when not finite.
    static std::string powerValue(double watts);

    // What stands below the battery rows: the chart with these inputs, or (none) the notice.
    static std::optional<BatteryLevelChartInputs> chartInputs(
        HistoryTimeScale scale, bool hasDayOfHistory, const PowerHistoryCache& history,
        const BatteryLevelForecast& forecast, std::int64_t currentDisplayPercent, bool batteryInstalled);
};

}  // namespace pelmox
