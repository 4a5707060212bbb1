/*
 * Decides whether the welcome popup is due by comparing the stored boot token with the current
 * one, then shows it after a delay by way of the clock and the main queue. The update row is built
 * at showing time, not at scheduling time, so it reflects the settings of that moment. Callbacks
 * handed out hold the scheduler weakly and do nothing once it is gone.
 */
#include "App/Lifecycle/WelcomePopupScheduler.h"

#include "Platform/Files/UserDefaults.h"

namespace pelmox {

WelcomePopupScheduler::WelcomePopupScheduler(Environment environment) : env_(std::move(environment)) {}

void WelcomePopupScheduler::maybeShowWelcomePopup() {
    const std::int64_t token = env_.bootToken();
    // Any difference makes the popup due; the tokens are not compared for order.
    if (env_.defaults->integer(bootTokenKey) == token) return;
    env_.defaults->set(bootTokenKey, token);
    const std::weak_ptr<WelcomePopupScheduler> weak = weak_from_this();
    env_.clock->callAfter(showDelay, [weak, queue = env_.mainQueue] {
        queue->post([weak] {
            if (auto self = weak.lock()) self->showPopup();
        });
    });
}

void WelcomePopupScheduler::showPopup() {
    auto updateOptIn = makeWelcomeUpdateOptIn();
    if (!env_.show) {
        log_.info("welcome popup due ({} update row); there is no popup window yet", updateOptIn ? "with" : "without");
        return;
    }
    // Set before show runs, so that a dismissal reported from inside that call still leaves the
    // flag false.
    popupShown_ = true;
    const std::weak_ptr<WelcomePopupScheduler> weak = weak_from_this();
    env_.show(std::move(updateOptIn), [weak] {
        if (auto self = weak.lock()) self->popupShown_ = false;
    });
}

std::optional<WelcomePopupScheduler::UpdateOptIn> WelcomePopupScheduler::makeWelcomeUpdateOptIn() {
    if (!env_.updates.isConfigured()) return std::nullopt;
    // A missing answer counts as unanswered, so the row is offered.
    if (env_.defaults->boolean(updatePromptAnsweredKey).value_or(false)) return std::nullopt;
    const std::weak_ptr<WelcomePopupScheduler> weak = weak_from_this();
    return UpdateOptIn{env_.updates.autoUpdatesEnabled(), [weak](bool isOn) {
                           const auto self = weak.lock();
                           if (!self) return;
                           // Asked again because the popup may have been open for a while since
                           // the row was built.
                           if (self->env_.updates.isConfigured()) self->env_.updates.setAutoUpdatesEnabled(isOn);
                           self->env_.defaults->set(updatePromptAnsweredKey, true);
                       }};
}

}  // namespace pelmox
