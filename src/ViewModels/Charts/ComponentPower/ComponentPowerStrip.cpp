/*
 * Builds the cells, stat rows and help texts of the header above the component power chart from
 * the model and its inputs. cells gives the component and rail cells one common total from
 * cellTotal, against which shareFraction and percentText later express a value. Isolation is read
 * from the model and never changed here: toggledIsolation merely returns the next state for the
 * caller to apply. The text helpers turn absent or non-finite readings into a dash, so the rows
 * need no checks of their own.
 */
#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"

#include <algorithm>
#include <cmath>

#include "Models/CachedFormatters.h"
#include "Models/TextCase.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::ComponentPowerStrip {
namespace {

// Floor for the total in watts, which keeps the divisor of the shares above 0.
constexpr double kSmallestTotal = 0.0001;

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiUpper);
    return text;
}

// The watts at 10 and more as a whole number, below with one decimal; "—" when not finite.
std::string wattNumber(double watts) {
    if (!std::isfinite(watts)) return dash;
    // The threshold is tested before rounding, so 9.96 reads "10.0" while 10 reads "10". Negative
    // values also take this branch, whatever their size.
    if (watts < 10) return formatFixed(watts, 1);
    const auto rounded = roundedInteger<long long>(watts);
    return rounded ? std::to_string(*rounded) : dash;
}

std::string compactWatts(const std::optional<double>& watts) {
    if (!watts || !std::isfinite(*watts)) return dash;
    return CachedFormatters::wattageCompact(*watts, 1, false);
}

std::string energyText(double wattHours) {
    return std::isfinite(wattHours) ? CachedFormatters::energy(wattHours) : dash;
}

// The text describes what a click would do next, so it has to agree with toggledIsolation.
std::string componentHelp(const ComponentSeries& series, bool focused) {
    return focused ? "Showing only " + series.label + " \u2014 click to show all"
                   : "Show only " + series.label + " in the chart";
}

}  // namespace

bool hasTrustworthyTotal(const ComponentPowerChartModel& model) {
    const auto& rails = model.inputs().systemPowerRails;
    if (rails && rails->systemTotalWatts) return true;
    return model.latestConsumptionW().has_value();
}

double cellTotal(const ComponentPowerChartModel& model) {
    const double total = model.systemTotal();
    // The comparison is false for NaN too, so a total that is not a number also falls back to the
    // floor.
    return total > kSmallestTotal ? total : kSmallestTotal;
}

std::vector<Cell> cells(const ComponentPowerChartModel& model) {
    const auto& isolated = model.isolatedSeriesID();
    const double total = cellTotal(model);
    const bool trustworthy = hasTrustworthyTotal(model);
    std::vector<Cell> result;
    for (const auto& series : model.series()) {
        const bool other = series.id == ComponentDerived::otherID;
        // Without a trustworthy total the remainder would have nothing sound to be measured
        // against, so its cell is left out entirely.
        if (other && !trustworthy) continue;
        const bool focused = isolated && *isolated == series.id;
        // The "other" cell takes its value from the model's otherCellValue, the remaining series
        // from their last value. While one series is isolated, the cells of the others are dimmed
        // and its own is focused.
        result.push_back({series.id, upperCased(series.label),
                          other ? model.otherCellValue() : series.lastValue, total, series.color,
                          isolated && !focused, focused, true, componentHelp(series, focused)});
    }
    // Rail cells cannot be isolated, so they are dimmed as soon as any series is, and their
    // isolates flag stays false.
    for (const auto& rail : model.railCells()) {
        result.push_back({rail.id, rail.label, rail.value, total, rail.color, isolated.has_value(),
                          false, false, rail.label + " \u2014 live SMC power rail"});
    }
    return result;
}

std::string totalHelp(const ComponentPowerChartModel& model) {
    return model.isolatedSeriesID() ? "Show every component trace" : "Showing every component trace";
}

std::optional<std::string> toggledIsolation(const std::optional<std::string>& isolated,
                                            const std::string& id) {
    // An empty optional equals no id, so the first click isolates. A click on another cell moves
    // the isolation there directly, without passing through the state that shows all.
    if (isolated == id) return std::nullopt;
    return id;
}

std::string totalText(double watts) {
    const std::string number = wattNumber(watts);
    // The unit is left off a dash, so an unknown total does not read "— W".
    return number == dash ? number : number + " W";
}

std::string valueText(double watts) { return wattNumber(watts); }

double shareFraction(std::optional<double> value, double total) {
    // Written as a negation so that a NaN total also ends here instead of reaching the division.
    if (!(total > 0)) return 0;
    const double share = value.value_or(0) / total;
    if (!(share > 0)) return 0;  // below 0 or not a number
    // A part may exceed the total, and its share is then capped: 3 W of 12 W gives 0.25, 15 W of
    // 12 W gives 1.
    return std::min(share, 1.0);
}

std::string percentText(double fraction) {
    return std::to_string(clampedRoundedInteger<long long>(fraction * 100)) + "%";
}

ValueTexts valueTexts(double value, double total) {
    ValueTexts texts{valueText(value), std::nullopt};
    // A total taken from cellTotal is above 0, so cells built by cells get a percent.
    if (total > 0) texts.percent = percentText(shareFraction(value, total));
    return texts;
}

std::vector<StatItem> secondaryRow(const ComponentPowerChartInputs& inputs) {
    const auto& lifetime = inputs.lifetimeEnergy_Wh;
    return {
        {"AVG", compactWatts(inputs.averageWatts),
         "Rolling 60-sample mean of System Total. Smooths the very-recent signal so you can see "
         "sustained draw without the tick-by-tick jitter."},
        {"SESSION", energyText(inputs.sessionEnergy_Wh),
         "Watt-hours drawn by the SoC since Pelmox launched. Trapezoidal integration over live "
         "samples \u2014 resets on relaunch."},
        {"LIFETIME", lifetime ? energyText(*lifetime) : "Loading\u2026",
         "Watt-hours drawn by the SoC across every sample Pelmox has ever persisted. Integrated "
         "from the `power_samples` history table."},
    };
}

// An unknown charging state gets no arrow, so no direction is claimed.
std::string batteryFlowLabel(std::optional<bool> charging) {
    if (!charging) return "BATT";
    return *charging ? "BATT \u2191" : "BATT \u2193";
}

std::vector<StatItem> directionalRow(const ComponentPowerChartInputs& inputs) {
    std::vector<StatItem> items;
    const auto& rails = inputs.systemPowerRails;
    if (!rails) return items;
    if (rails->dcInWatts) {
        items.push_back({"DC IN", compactWatts(rails->dcInWatts),
                         "Power the adapter is delivering to the logic board (SMC PDTR rail). Runs "
                         "above System Total by the board's voltage-regulation losses, plus any "
                         "power charging the battery."});
    }
    // A rail reading alone is not enough: without an installed battery it is ignored.
    if (rails->batteryWatts && inputs.batteryInstalled) {
        items.push_back({batteryFlowLabel(inputs.batteryIsCharging), compactWatts(rails->batteryWatts),
                         "Power flowing to or from the battery (SMC PPBR rail). Into the pack while "
                         "charging, out of it while running on battery."});
    }
    return items;
}

}  // namespace pelmox::ComponentPowerStrip
