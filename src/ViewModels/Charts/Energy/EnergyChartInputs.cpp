/*
 * Gathers the energy chart's inputs for one time window from the view model's caches, for
 * applications or for AI agents. A window that is not cached yet yields empty data, not an error.
 */
#include "ViewModels/Charts/Energy/EnergyChartInputs.h"

#include "Services/Attribution/AIAgentRegistry.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {

ProcessEnergyChartInputs appEnergyChartInputs(PowerViewModel& viewModel, HistoryTimeScale scale) {
    ProcessEnergyChartInputs inputs;
    inputs.timeScale = scale;
    inputs.data = energyCacheEntry(viewModel.processEnergyCache.get(), scale);
    inputs.summaries = energyCacheEntry(viewModel.processEnergySummaryCache.get(), scale);
    inputs.forecast = viewModel.energyByAppForecast();
    return inputs;
}

ProcessEnergyChartInputs agentEnergyChartInputs(const PowerViewModel& viewModel, HistoryTimeScale scale) {
    ProcessEnergyChartInputs inputs;
    inputs.timeScale = scale;
    // Series and summaries must go through the same renaming, because the ranking looks summaries
    // up by the series' name.
    inputs.data = AIAgentRegistry::displayKeyed(energyCacheEntry(viewModel.aiEnergyCache.get(), scale));
    inputs.summaries = AIAgentRegistry::displayKeyed(energyCacheEntry(viewModel.aiEnergySummaryCache.get(), scale));
    return inputs;
}

}  // namespace pelmox
