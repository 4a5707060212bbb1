#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/HistoryTimeScale.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class BackgroundExecutor;
class MainQueue;
class PowerViewModel;
class RepeatingTicker;

// The loads a window starts on the view model while it is shown (the popover and the dashboard).

// Loads the charted history and the per-app and per-agent energy of `scale` now, then the energy
// every `interval` on `ticker` (replacing its timer). A tick after the view model is gone does
// nothing.
void startEnergyRefresh(RepeatingTicker& ticker, PowerViewModel& viewModel, HistoryTimeScale scale,
                        Duration interval);

// Reads the capacity log of the view model's store on `background` (inline when null) and hands it
// to `deliver` on `mainQueue`. Nothing without a store. `deliver` checks that its owner still
// exists.
void loadCapacityLogInBackground(const PowerViewModel& viewModel, BackgroundExecutor* background,
                                 std::shared_ptr<MainQueue> mainQueue,
                                 std::function<void(std::vector<CapacityLogEntry>)> deliver);

}  // namespace pelmox
