/*
 * Decides what to do when no tray icon shows: evaluate() brings up the dashboard, and
 * windowClosed() quits. Both ask for the tray state at the moment of the call, so an icon that has
 * appeared since changes the outcome.
 */
#include "App/Wiring/Reachability.h"

#include "App/Wiring/WindowControllers.h"

namespace pelmox {

Reachability::Reachability(Environment environment) : environment_(std::move(environment)) {}

void Reachability::evaluate() {
    if (environment_.trayIconShown()) return;
    if (!environment_.statusItemWanted()) {
        log_.info("no menu-bar item: the window in the task list stands for Pelmox");
    } else if (!toldNoTray_) {
        // Set once and not cleared, so repeated evaluations do not repeat the warning.
        toldNoTray_ = true;
        log_.warning("No system tray on this desktop: Pelmox shows its window in the task list "
                     "instead; its icon appears as soon as a tray does");
    }
    if (!environment_.dashboard->isWindowVisible()) environment_.dashboard->showWindow();
}

void Reachability::windowClosed() {
    if (environment_.trayIconShown()) return;
    log_.notice("the window closed and no tray icon shows: Pelmox quits");
    environment_.quit();
}

}  // namespace pelmox
