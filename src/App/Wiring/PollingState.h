#pragma once

#include <functional>
#include <optional>

namespace pelmox {

class PowerViewModel;
class SettingsManager;

// Works out whether the user sees the popover or the dashboard and whether the application is
// in front, publishes that on the view model and sets the monitor's cadence from it: the
// settings' pollingInterval while a window is shown and the application is active, the
// idlePollingInterval otherwise. A window that has just become visible, or a return to the
// front, reloads the charted history of the settings' scale and polls at once.
// Main thread only; `viewModel` and `settings` must outlive it.
class PollingState {
  public:
    struct Presence {
        bool popoverShown = false;
        bool dashboardOnScreen = false;  // exists, visible and not fully covered
        bool applicationActive = false;
    };

    // The monitor's knobs (each written under its lock) and the work that follows a change.
    struct Effects {
        std::function<void(bool)> setPopoverOpen;
        std::function<void(bool)> setComponentCardVisible;
        std::function<void(double)> setPollingInterval;  // restarts the timer only on a change
        std::function<void()> pollSoon;                  // queued on the poll queue
        std::function<void()> startEnergyTrackers;       // keeps a running tracker's timer
    };

    PollingState(PowerViewModel& viewModel, SettingsManager& settings, Effects effects);

    void update(const Presence& presence);

  private:
    PowerViewModel& viewModel_;
    SettingsManager& settings_;
    Effects effects_;
    std::optional<bool> lastAppliedFocused_;
};

}  // namespace pelmox
