/*
 * Three flags are combined into one active state, and a notification goes out only when that
 * combined state flips. Each setter takes isActive() before it changes its flag and hands the old
 * value to publish().
 */
#include "App/Lifecycle/ApplicationActivity.h"

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/WorkspaceNotifications.h"

namespace pelmox {

void ApplicationActivity::setWindowFocused(bool focused) {
    const bool wasActive = isActive();
    focused_ = focused;
    // The focus moved: it, not the reopen, says from now on whether we are in front.
    reopened_ = false;
    publish(wasActive);
}

void ApplicationActivity::setPopoverShown(bool shown) {
    const bool wasActive = isActive();
    popoverShown_ = shown;
    publish(wasActive);
}

void ApplicationActivity::reopened() {
    const bool wasActive = isActive();
    reopened_ = true;
    publish(wasActive);
}

void ApplicationActivity::publish(bool wasActive) {
    const bool active = isActive();
    // Showing the popover while a window has the focus gives true before and after, so nothing is
    // posted.
    if (active == wasActive) return;
    log_.info("application {}", active ? "became active" : "resigns active");
    center_.post(active ? ApplicationNotification::didBecomeActive : ApplicationNotification::willResignActive);
}

}  // namespace pelmox
