#pragma once

#include <functional>
#include <string>

namespace pelmox {

// The person's answer to one of our local notifications.
struct NotificationResponse {
    static constexpr const char* defaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";

    std::string categoryIdentifier;  // of the notification's content
    std::string actionIdentifier;    // the chosen action, or the default action for a click
};

// How notifications are answered: each is shown as a banner with sound, also while Pelmox is in
// front; a low-power or heat alert opens the system's battery settings whatever the answer; a
// click on the update notification checks for updates; everything else only completes.
// Main thread only.
class NotificationResponder {
public:
    struct PresentationOptions {
        bool banner = false;
        bool sound = false;
        bool operator==(const PresentationOptions&) const = default;
    };

    struct Actions {
        std::function<void()> openBatterySettings;
        std::function<void()> checkForUpdates;
    };

    explicit NotificationResponder(Actions actions) : actions_(std::move(actions)) {}

    static PresentationOptions willPresent() { return {true, true}; }
    // Acts on the response, then calls `completion`.
    void didReceive(const NotificationResponse& response, const std::function<void()>& completion) const;

private:
    Actions actions_;
};

}  // namespace pelmox
