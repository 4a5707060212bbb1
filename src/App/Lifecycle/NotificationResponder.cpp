/*
 * An answered notification is routed by its category to one of two injected actions, and the
 * completion is called afterwards.
 */
#include "App/Lifecycle/NotificationResponder.h"

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/Lifecycle/UpdateController.h"
#include "Services/Rules/LowPowerRulesEngine.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

std::function<void()> NotificationResponder::openPelmoxBatterySettings(NotificationCenter& notifications) {
    return [&notifications] { notifications.post(pelmoxOpenSettings, {{"scrollTo", "batteryControl"}}); };
}

void NotificationResponder::didReceive(const NotificationResponse& response,
                                       const std::function<void()>& completion) {
    // The action identifier is not looked at here, so dismissing such an alert, if reported, opens
    // the settings too. The update branch below does require the default action.
    if (response.categoryIdentifier == LowPowerRulesEngine::categoryIdentifier) {
        actions_.openBatterySettings();
    } else if (response.categoryIdentifier == UpdateController::updateNotificationIdentifier &&
               response.actionIdentifier == NotificationResponse::defaultActionIdentifier) {
        actions_.checkForUpdates();
    }
    // The completion may be empty; calling an empty std::function would throw.
    if (completion) completion();
}

}  // namespace pelmox
