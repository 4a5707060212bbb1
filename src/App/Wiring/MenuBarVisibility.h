#pragma once

#include <functional>
#include <utility>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Desktop/ApplicationActivation.h"

namespace pelmox {

class SettingsManager;

// Keeps the menu-bar item and the Dock presence (a taskbar entry for the application's
// windows) in line with the settings' showInMenuBar and showInDock, so that at least one of
// them is always shown: a record with both off is turned back to a shown menu-bar item.
// Main thread only; `settings` and `activation` must outlive it.
class MenuBarVisibility {
public:
    // Shows (creating it when missing) or removes the status item.
    using StatusItemSwitch = std::function<void(bool shown)>;

    MenuBarVisibility(SettingsManager& settings, ApplicationActivation& activation, StatusItemSwitch statusItem);

    // Launch: both off turns showInMenuBar on and saves; then the activation policy follows
    // showInDock. The status item itself is made later in launch.
    void applyStoredSettings();

    // From now on, each change of the pair (showInMenuBar, showInDock) runs apply().
    void followSettings();

    void apply(bool menuBar, bool dock);

private:
    SettingsManager& settings_;
    ApplicationActivation& activation_;
    StatusItemSwitch statusItem_;
    std::pair<bool, bool> last_{true, false};
    Subscription subscription_;
};

}  // namespace pelmox
