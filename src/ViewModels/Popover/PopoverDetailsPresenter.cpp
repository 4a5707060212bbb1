/*
 * Builds the popover's two fact tables and the battery chart's inputs from the display state and
 * the latest raw reading. The row functions push in screen order and leave formatting to the small
 * value functions, which turn unusable numbers into a dash. An absent reading ends either table
 * early, while a Mac without a battery is recognised by the display state's phase.
 */
#include "ViewModels/Popover/PopoverDetailsPresenter.h"

#include <cmath>
#include <utility>

#include "Models/CachedFormatters.h"
#include "Platform/Values/IntegerMagnitude.h"
#include "ViewModels/PowerViewModel/ChargeStatusText.h"
#include "ViewModels/PowerViewModel/TimeEstimates.h"
#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"

namespace pelmox {
namespace {

constexpr const char* emDash = "\u2014";

// Called only with external power connected, right after the status row. The two reasons are
// tested separately, so none, one or both rows may follow.
void addChargingReasons(std::vector<DetailRow>& rows, const DisplayState& state) {
    if (!state.diagnostics || !state.diagnostics->charging) return;
    const ChargingDiagnostics& charging = *state.diagnostics->charging;
    if (charging.notChargingReason) {
        rows.push_back(detailRow("Not Charging", *charging.notChargingReason,
                                 "Why your Mac isn't charging even though it's plugged in."));
    }
    if (charging.slowChargingReason) {
        rows.push_back(detailRow("Slow Charging", *charging.slowChargingReason,
                                 "Why charging is slower than usual."));
    }
}

void addEstimates(std::vector<DetailRow>& rows, const DisplayState& state) {
    // Without valid estimates neither row is added, not even the reserved one.
    if (!timeEstimatesValid(state)) return;
    if (state.timeRemaining) {
        rows.push_back(detailRow("macOS Estimate", *state.timeRemaining,
                                 "The time estimate from macOS, based on Apple's built-in "
                                 "calculation."));
    }
    // Pelmox's own estimate needs some readings first; until it comes its row keeps its place
    // below the system's, so nothing moves under the pointer when it appears.
    DetailRow own = detailRow("Pelmox Estimate", state.calculatedTimeRemaining.value_or(""),
                              "Pelmox's own estimate based on your recent actual power usage — "
                              "often more accurate than macOS.");
    // Reserved exactly when the value is missing, which is also when the empty text above stands
    // in for it.
    own.reserved = !state.calculatedTimeRemaining;
    rows.push_back(std::move(own));
}

}  // namespace

std::vector<DetailRow> PopoverDetailsPresenter::detailsRows(
    const DisplayState& state, const std::optional<PowerState>& reading) {
    std::vector<DetailRow> rows;
    // The source cannot be told without a reading, so even a known charge range or estimate waits
    // for one.
    if (!reading) return rows;
    const bool external = reading->externalConnected;
    rows.push_back(detailRow("Source", external ? "AC Power" : "Battery",
                             "Where your Mac is getting its power — the wall outlet (AC) or the "
                             "internal battery."));
    if (external) {
        rows.push_back(detailRow("Status", chargeStatusText(*reading),
                                 "The current charging stage. \"Trickle\" means it's topping "
                                 "off slowly to protect battery health. \"On Hold\" means "
                                 "macOS paused charging to extend battery lifespan."));
        addChargingReasons(rows, state);
    }
    if (state.dailySocRangeText) {
        DetailRow range = detailRow("SoC Range", *state.dailySocRangeText,
                                    "The lowest and highest battery levels today. Staying between "
                                    "20–80% is best for long-term battery health.");
        // The colour may be absent, in which case the row falls back to the primary colour.
        range.valueColor = state.dailySocRangeColor;
        rows.push_back(std::move(range));
    }
    addEstimates(rows, state);
    return rows;
}

std::vector<DetailRow> PopoverDetailsPresenter::batteryRows(
    const DisplayState& state, const std::optional<PowerState>& reading) {
    // A Mac without a battery has no health, cycles or power to tell: the missing value's dash,
    // not 0.
    const bool battery = state.phase != PowerPhase::noBattery;
    // These two rows need only the display state, so they are there before the first poll.
    std::vector<DetailRow> rows{
        detailRow("Health", battery ? state.healthPercent : emDash,
                  "How much capacity your battery has compared to when it was new."),
        detailRow("Cycles", battery ? state.cycleCountText : emDash,
                  "How many full charge-discharge cycles your battery has been through."),
    };
    if (!reading) return rows;
    rows.push_back(detailRow("Capacity", capacityValue(reading->maxCapacity_mAh),
                             "Today's maximum battery capacity in milliamp-hours."));
    rows.push_back(detailRow("Design", capacityValue(reading->designCapacity_mAh),
                             "Original maximum battery capacity in milliamp-hours when new."));
    rows.push_back(detailRow("Temperature", state.temperatureText,
                             "Your battery's temperature. Batteries last longest between 20–35°C "
                             "(68–95°F)."));
    // The battery test is needed here because powerValue puts a dash only for non-finite input; a
    // wattage of 0 would be printed as a real figure. Capacity, current and voltage turn 0 into a
    // dash themselves.
    rows.push_back(detailRow("Power", battery ? powerValue(state.smoothedWattage) : emDash,
                             "How much power the battery is delivering or receiving right now."));
    // The sign is lost in currentValue, so charging and discharging read alike here.
    rows.push_back(detailRow("Current", currentValue(reading->instantAmperage_mA),
                             "The rate of electrical flow in or out of the battery, in "
                             "milliamps."));
    rows.push_back(detailRow("Voltage", voltageValue(reading->voltage_mV),
                             "The battery's electrical pressure. Lower voltage generally means "
                             "lower charge level."));
    return rows;
}

// Zero and negative capacities both count as missing: 0 gives the dash, 1 gives "1 mAh".
std::string PopoverDetailsPresenter::capacityValue(std::int64_t milliampereHours) {
    if (milliampereHours < 1) return emDash;
    return std::to_string(milliampereHours) + " mAh";
}

std::string PopoverDetailsPresenter::currentValue(std::int64_t milliamperes) {
    // The unsigned result also has room for the magnitude of the lowest 64-bit value, which a
    // signed one could not hold. A reading of -843 becomes "843 mA", and only 0 gives the dash.
    const auto magnitude = unsignedMagnitude(milliamperes);
    if (magnitude < 1) return emDash;
    return std::to_string(magnitude) + " mA";
}

std::string PopoverDetailsPresenter::voltageValue(std::int64_t millivolts) {
    if (millivolts < 1) return emDash;
    // The cast comes before the division to keep the fraction: 12670 becomes 12.67, where
    // whole-number division would give 12.
    return CachedFormatters::voltage(static_cast<double>(millivolts) / 1000);
}

// Zero is a valid power and is shown, unlike in the other value functions; only NaN and infinity
// give the dash.
std::string PopoverDetailsPresenter::powerValue(double watts) {
    if (!std::isfinite(watts)) return emDash;
    return CachedFormatters::wattage(watts, 1, false);
}

std::optional<BatteryLevelChartInputs> PopoverDetailsPresenter::chartInputs(
    HistoryTimeScale scale, bool hasDayOfHistory, const PowerHistoryCache& history,
    const BatteryLevelForecast& forecast, std::int64_t currentDisplayPercent, bool batteryInstalled) {
    // Tested before the battery, so on a window still waiting for its day of history the notice
    // also stands on a Mac without one.
    if (showsSevenDayHistoryNotice(scale, hasDayOfHistory)) return std::nullopt;
    BatteryLevelChartInputs inputs;
    inputs.title = std::string(chartTitle);
    // The readings of a Mac without a battery carry a level of 0 that no battery has: the chart
    // says there is none rather than drawing an empty battery.
    if (!batteryInstalled) {
        // Returning here leaves samples, forecasts and current level unset, so no stray reading
        // reaches the chart.
        inputs.batteryInstalled = false;
        return inputs;
    }
    // A window with nothing cached is not an error: the chart still gets its title, forecasts and
    // level, just no samples.
    if (const auto samples = history.find(scale); samples != history.end()) {
        inputs.samples = samples->second;
    }
    inputs.pelmoxForecast = forecast.pelmox;
    inputs.systemForecast = forecast.system;
    // A level too large or too small for int is left out, because the cast would otherwise change
    // it into an unrelated number.
    if (std::in_range<int>(currentDisplayPercent)) {
        inputs.currentDisplayPercent = static_cast<int>(currentDisplayPercent);
    }
    return inputs;
}

}  // namespace pelmox
