#pragma once

#include <functional>

#include "Platform/Logging/Logger.h"

namespace pelmox {

class DashboardWindowControl;

// Keeps the running program within a person's reach. Pelmox is reached through its tray icon;
// where the desktop has no tray, or the menu-bar item is off for the Dock presence (on Linux a
// window in the task list), the dashboard window stands in. So the program never runs with
// nothing a person can reach: without a tray icon it opens the window, and when that window
// closes with still no tray icon to come back to, it quits. Main thread only; the dashboard
// control must outlive it.
class Reachability {
public:
    struct Environment {
        // The settings want the menu-bar item (showInMenuBar).
        std::function<bool()> statusItemWanted;
        // The item is in the menu bar and the desktop has a tray that shows it.
        std::function<bool()> trayIconShown;
        DashboardWindowControl* dashboard = nullptr;
        std::function<void()> quit;
    };

    explicit Reachability(Environment environment);

    // At the end of launch and whenever the tray or the menu-bar setting changes: opens the
    // window when no tray icon shows. The first time a wanted tray icon cannot show, it says so
    // once on stderr.
    void evaluate();
    // The dashboard window closed.
    void windowClosed();

private:
    Environment environment_;
    bool toldNoTray_ = false;
    Logger log_{"com.pelmox.app", "Presence"};
};

}  // namespace pelmox
