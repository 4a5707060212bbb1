/*
 * Stores the activation policy, logging only real changes, and brings the visible top-level
 * windows forward; setting the policy touches no window itself, and hidden windows stay hidden
 * when activating.
 */
#include "App/Qt/QtApplicationActivation.h"

#include <QApplication>
#include <QWidget>

namespace pelmox {

void QtApplicationActivation::setActivationPolicy(ActivationPolicy policy) {
    if (policy == policy_) return;
    policy_ = policy;
    log_.info("taskbar entry {}", policy == ActivationPolicy::regular ? "shown" : "hidden");
}

void QtApplicationActivation::activate() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        window->raise();
        window->activateWindow();
    }
}

}  // namespace pelmox
