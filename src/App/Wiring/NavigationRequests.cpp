/*
 * Turns navigation notifications into calls on the window controls. The constructor registers one
 * observer per request: the settings request runs directly in its observer, while the others hop
 * through the main queue. A settings request that finds nothing on screen opens the dashboard and
 * is then posted a second time for the dashboard to answer. Set-up windows are built by their
 * factories when first needed.
 */
#include "App/Wiring/NavigationRequests.h"

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

NavigationRequests::NavigationRequests(NotificationCenter& notifications, std::shared_ptr<MainQueue> mainQueue,
                                       Windows windows)
    : notifications_(notifications), mainQueue_(std::move(mainQueue)), windows_(std::move(windows)) {
    observers_.push_back(notifications_.addObserver(
        pelmoxOpenSettings, [this](const Notification& request) { openSettings(request); }));
    // Registers a handler that takes no payload. The queued job holds only a weak reference to
    // self_, which expires with this object, so a job still waiting at that point does nothing.
    const auto onMain = [this](const char* name, void (NavigationRequests::*handler)()) {
        observers_.push_back(notifications_.addObserver(name, [this, handler](const Notification&) {
            mainQueue_->post([weak = std::weak_ptr(self_), handler] {
                if (const auto self = weak.lock()) ((**self).*handler)();
            });
        }));
    };
    onMain(pelmoxOpenDashboard, &NavigationRequests::openDashboard);
    onMain(pelmoxDismissPopover, &NavigationRequests::dismissPopover);
    onMain(pelmoxLaunchSetupWizard, &NavigationRequests::launchSetupWizard);
    onMain(pelmoxLaunchBatteryControlSetup, &NavigationRequests::launchBatteryControlSetup);
    onMain(pelmoxLaunchMCPSetup, &NavigationRequests::launchMCPSetup);
}

void NavigationRequests::openSettings(const Notification& request) {
    // A shown dashboard or popover answers the same notification with its own settings.
    if (windows_.dashboard->isWindowVisible()) return;
    if (windows_.popoverShown && windows_.popoverShown()) return;
    windows_.dashboard->showWindow();
    // Asked again once the dashboard is up, so it opens the requested section. A window that
    // did not come up is not asked again: the request would come back here for ever.
    if (!windows_.dashboard->isWindowVisible()) return;
    // The payload is copied because the request is only borrowed for this call. The second
    // notification also arrives in openSettings(), where the visible dashboard ends it at the
    // first check. `this` is used only after the weak reference has locked.
    mainQueue_->post([this, weak = std::weak_ptr(self_), payload = request.payload] {
        if (weak.lock()) notifications_.post(pelmoxOpenSettings, payload);
    });
}

void NavigationRequests::openDashboard() {
    dismissPopover();
    windows_.dashboard->showWindow();
}

void NavigationRequests::dismissPopover() {
    if (windows_.popoverShown && windows_.popoverShown() && windows_.closePopover) windows_.closePopover();
}

OnboardingWindowControl& NavigationRequests::onboarding() {
    if (!onboarding_) onboarding_ = windows_.makeOnboarding();
    return *onboarding_;
}

void NavigationRequests::launchSetupWizard() { onboarding().replay(); }

void NavigationRequests::launchBatteryControlSetup() { onboarding().showBatteryControlSetup(); }

void NavigationRequests::launchMCPSetup() {
    if (!mcpSetupWizard_) mcpSetupWizard_ = windows_.makeMCPSetupWizard();
    // The wizard is kept between requests, so it is reset before it is shown; otherwise a second
    // request would resume where the last one stopped.
    mcpSetupWizard_->reset();
    windows_.activation->activate();
    mcpSetupWizard_->bringToFront();
}

}  // namespace pelmox
