/*
 * Gathers what the popover's two history charts need for one time window. The cache lookups take
 * the window's samples and coverage, the two input builders combine samples with live readings and
 * forecasts, and systemPowerContent decides whether a chart is shown at all. The functions keep no
 * state, so each result depends on the arguments alone.
 */
#include "ViewModels/Popover/PopoverHistorySections.h"

#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"

namespace pelmox {

// A window without an entry and one with an empty list look the same to the caller; coverage below
// keeps the missing case apart.
PowerSampleList PopoverHistorySections::samples(const PowerHistoryCache& cache, HistoryTimeScale scale) {
    const auto found = cache.find(scale);
    return found == cache.end() ? PowerSampleList{} : found->second;
}

std::optional<HistoricalCoverageSummary> PopoverHistorySections::coverage(
    const std::map<HistoryTimeScale, HistoricalCoverageSummary>& cache, HistoryTimeScale scale) {
    const auto found = cache.find(scale);
    if (found == cache.end()) return std::nullopt;
    return found->second;
}

PowerFlowChartInputs PopoverHistorySections::powerFlowInputs(PowerSampleList samples,
                                                             const std::optional<PowerState>& reading,
                                                             ColorBlindMode colorBlindMode,
                                                             MacModel activeModel,
                                                             std::optional<ForecastReadout> forecast) {
    PowerFlowChartInputs inputs;
    inputs.samples = std::move(samples);
    inputs.colorBlindMode = colorBlindMode;
    // The rating is taken whenever the reading has one, without asking for external power, unlike
    // the bus values below.
    if (reading && reading->adapterWatts) inputs.adapterMaxW = static_cast<double>(*reading->adapterWatts);
    inputs.deviceMaxLoadW = maxLoadW(activeModel);
    // A bus reading on battery describes nothing the chart shows.
    if (reading && reading->externalConnected) {
        // Current and voltage are copied independently, so one may be set without the other.
        if (reading->systemCurrentIn_mA) inputs.systemCurrentMa = static_cast<int>(*reading->systemCurrentIn_mA);
        if (reading->systemVoltageIn_mV) inputs.systemVoltageMv = static_cast<int>(*reading->systemVoltageIn_mV);
    }
    inputs.compact = true;
    inputs.forecast = std::move(forecast);
    return inputs;
}

ComponentPowerChartInputs PopoverHistorySections::componentPowerInputs(
    PowerSampleList samples, const DisplayState& display, std::optional<bool> batteryIsCharging,
    std::map<std::string, ForecastReadout> forecast) {
    ComponentPowerChartInputs inputs;
    inputs.samples = std::move(samples);
    inputs.averageWatts = display.componentPowerAvg_W;
    inputs.sessionEnergy_Wh = display.sessionEnergy_Wh;
    inputs.lifetimeEnergy_Wh = display.lifetimeEnergy_Wh;
    inputs.systemPowerRails = display.systemPowerRails;
    // Stays optional on purpose: an unknown charging state is passed on as unknown, not as false.
    inputs.batteryIsCharging = batteryIsCharging;
    inputs.batteryInstalled = display.phase != PowerPhase::noBattery;
    inputs.compact = true;
    inputs.forecast = std::move(forecast);
    return inputs;
}

// The returned views point at string literals, so they stay valid after the reading is gone.
std::string_view PopoverHistorySections::componentQualityNote(const std::optional<ComponentPower>& reading) {
    if (!reading) return "Component data unavailable";
    return reading->cpuAndMemoryAvailable ? "Validated component rails" : "CPU/RAM unavailable";
}

PopoverHistorySections::SystemPowerContent PopoverHistorySections::systemPowerContent(
    HistoryTimeScale scale, bool hasDayOfHistory, std::size_t sampleCount) {
    // The notice wins over the sample count: 500 samples on a window still waiting for its day
    // show no chart. Past that test, 2 samples give the chart, and 1 or 0 the breakdown.
    if (showsSevenDayHistoryNotice(scale, hasDayOfHistory)) return SystemPowerContent::notice;
    return sampleCount >= 2 ? SystemPowerContent::chart : SystemPowerContent::breakdown;
}

}  // namespace pelmox
