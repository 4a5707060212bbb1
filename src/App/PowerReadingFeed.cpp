/*
 * Passes each power reading on to the view model and limits how often the stored history is
 * reloaded. The launch preload and the later refreshes share one monotonic timestamp.
 */
#include "App/PowerReadingFeed.h"

#include <utility>

#include "ViewModels/PowerViewModel.h"

namespace pelmox {

PowerReadingFeed::PowerReadingFeed(PowerViewModel& viewModel, std::shared_ptr<Clock> clock)
    : viewModel_(viewModel), clock_(std::move(clock)) {}

void PowerReadingFeed::preloadAtLaunch() {
    viewModel_.preloadHistoricalData();
    lastHistoryRefresh_ = clock_->monotonicNow();
}

void PowerReadingFeed::deliver(const PowerState& state,
                               const PowerMonitor::HistorySnapshot& snapshot) {
    refreshHistoryIfDue();
    const bool populateHistory = viewModel_.uiVisible.get();
    viewModel_.update(state, snapshot, populateHistory, sideData);
    if (populateHistory) viewModel_.appendLiveSample(state, state.componentPower);
}

void PowerReadingFeed::refreshHistoryIfDue() {
    if (!viewModel_.uiVisible.get()) return;
    const MonotonicTime now = clock_->monotonicNow();
    // With the last refresh at 100 s, a reading at 159 s returns here and one at 160 s reloads.
    // Hidden readings leave the timestamp alone, so the first visible one after a long pause
    // reloads at once.
    if (lastHistoryRefresh_ && now - *lastHistoryRefresh_ < historyRefreshInterval) return;
    lastHistoryRefresh_ = now;
    viewModel_.preloadHistoricalData();
}

}  // namespace pelmox
