/*
 * Derives two facts from a presence report: visible (popover or dashboard shown) and active
 * (visible with the application in front). Both go to the view model and the monitor's effects,
 * and the polling interval follows from active. The previous state is needed to spot a transition,
 * so each update leaves its result for the next.
 */
#include "App/Wiring/PollingState.h"

#include <array>
#include <utility>

#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {

PollingState::PollingState(PowerViewModel& viewModel, SettingsManager& settings, Effects effects)
    : viewModel_(viewModel), settings_(settings), effects_(std::move(effects)) {}

void PollingState::update(const Presence& presence) {
    const bool visible = presence.popoverShown || presence.dashboardOnScreen;
    // Must be worked out before uiVisible is overwritten on the next line, or the change could not
    // be seen.
    const bool becameVisible = visible && !viewModel_.uiVisible.get();
    viewModel_.uiVisible.setIfChanged(visible);
    viewModel_.dashboardVisible.setIfChanged(presence.dashboardOnScreen);
    viewModel_.popoverVisible.setIfChanged(presence.popoverShown);

    const bool active = visible && presence.applicationActive;
    effects_.setPopoverOpen(active);
    effects_.setComponentCardVisible(visible);
    viewModel_.uiActive.setIfChanged(active);
    viewModel_.dashboardActive.setIfChanged(presence.dashboardOnScreen && presence.applicationActive);

    const auto settingsHeld = settings_.settings.snapshot();

    const PelmoxSettings& settings = *settingsHeld;
    effects_.setPollingInterval(active ? settings.pollingInterval : settings.idlePollingInterval);
    effects_.startEnergyTrackers();

    // A window shown behind another application polls at the idle interval but still refreshes
    // once on appearing; bringing the application forward then refreshes again. The unset initial
    // value counts as not focused.
    if (becameVisible || (active && lastAppliedFocused_ != true)) {
        const std::array scales{settings.historyTimeScale};
        viewModel_.preloadHistoricalData(scales);
        effects_.pollSoon();
    }
    lastAppliedFocused_ = active;
}

}  // namespace pelmox
