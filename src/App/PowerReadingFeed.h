#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "Platform/Clock.h"
#include "Power/PowerMonitor.h"
#include "ViewModels/DisplayStateBuilder.h"

namespace pelmox {

class PowerViewModel;

// What the application does with each reading of the power monitor, on the main thread: a
// history refresh when one is due while a window shows data, the view model's update with the
// side data last gathered, then, while a window shows data, the live history sample.
// `viewModel` must outlive the feed.
class PowerReadingFeed {
  public:
    static constexpr auto historyRefreshInterval = std::chrono::seconds(60);

    PowerReadingFeed(PowerViewModel& viewModel, std::shared_ptr<Clock> clock);

    // The launch preload; it also starts the refresh interval.
    void preloadAtLaunch();
    void deliver(const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot);

    // Devices, sessions, calendar, carbon and habit figures as last refreshed by their owners.
    DisplaySideData sideData;

  private:
    void refreshHistoryIfDue();

    PowerViewModel& viewModel_;
    std::shared_ptr<Clock> clock_;
    std::optional<MonotonicTime> lastHistoryRefresh_;
};

}  // namespace pelmox
