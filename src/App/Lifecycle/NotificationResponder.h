#pragma once

#include <functional>

#include "Platform/Desktop/Notifier.h"

namespace pelmox {

class NotificationCenter;

// How notifications are answered: each is shown as a banner with sound, also while Pelmox is in
// front; a low-power or heat alert opens the battery settings whatever the answer; a click on
// the update notification checks for updates; everything else only completes. The delegate of
// the application's notifier; didReceive on the main thread.
class NotificationResponder final : public NotificationDelegate {
public:
    struct Actions {
        std::function<void()> openBatterySettings;
        std::function<void()> checkForUpdates;
    };

    // Pelmox's own battery settings: the settings panel at its Battery Control block, asked for
    // on `notifications` (which must outlive the action) as any view asks for it. The system's
    // battery settings are not Pelmox's to show here.
    static std::function<void()> openPelmoxBatterySettings(NotificationCenter& notifications);

    explicit NotificationResponder(Actions actions) : actions_(std::move(actions)) {}

    NotificationPresentation willPresent(const NotificationRequest&) override { return {true, true}; }
    void didReceive(const NotificationResponse& response, const std::function<void()>& completion) override;

private:
    Actions actions_;
};

}  // namespace pelmox
