#pragma once

#include <map>

#include "Models/History/HistoryTimeScale.h"
#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

namespace pelmox {

class PowerViewModel;

// A window's entry of a per-window cache; a window not cached yet reads as empty.
template <typename Value>
Value energyCacheEntry(const std::map<HistoryTimeScale, Value>& cache, HistoryTimeScale scale) {
    const auto found = cache.find(scale);
    return found == cache.end() ? Value{} : found->second;
}

// The energy chart's inputs for one window from the view model's caches: the applications with
// their forecast, or the AI agents keyed by display name.
ProcessEnergyChartInputs appEnergyChartInputs(PowerViewModel& viewModel, HistoryTimeScale scale);
ProcessEnergyChartInputs agentEnergyChartInputs(const PowerViewModel& viewModel, HistoryTimeScale scale);

}  // namespace pelmox
