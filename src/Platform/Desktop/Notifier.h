#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmox {

// Local user notifications: our stand-in for the system's user-notification centre.

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional };

struct NotificationAction {
    std::string identifier;
    std::string title;
    bool bringsAppToForeground = false;

    bool operator==(const NotificationAction&) const = default;
};

struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;

    bool operator==(const NotificationCategory&) const = default;
};

// One notification, delivered at once (no trigger).
struct NotificationRequest {
    std::string identifier;  // a request with an identifier already delivered replaces it
    std::string title;
    std::string body;
    std::optional<std::string> categoryIdentifier;
    bool defaultSound = false;

    bool operator==(const NotificationRequest&) const = default;
};

// The person's answer to one of our notifications.
struct NotificationResponse {
    static constexpr const char* defaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
    static constexpr const char* dismissActionIdentifier = "com.apple.UNNotificationDismissActionIdentifier";

    std::string categoryIdentifier;  // of the notification's content
    std::string actionIdentifier;    // the chosen action, or the default action for a click
};

// How a notification shows while the application is in front.
struct NotificationPresentation {
    bool banner = false;
    bool sound = false;
    bool operator==(const NotificationPresentation&) const = default;
};

// The notification centre's delegate: how each notification shows, and what its answers do.
// willPresent runs on the thread that adds the notification; didReceive on the main thread.
class NotificationDelegate {
public:
    virtual ~NotificationDelegate() = default;
    virtual NotificationPresentation willPresent(const NotificationRequest& request) = 0;
    // Acts on the response, then calls `completion`.
    virtual void didReceive(const NotificationResponse& response, const std::function<void()>& completion) = 0;
};

// Completions may run on any thread, the caller's included. Implementations are safe from any
// thread.
class Notifier {
public:
    virtual ~Notifier() = default;

    // The delegate asked before each notification shows and told of every answer; held weakly.
    virtual void setDelegate(std::weak_ptr<NotificationDelegate> delegate) = 0;

    virtual NotificationAuthorizationStatus authorizationStatus() const = 0;
    // Asks for alerts and sounds; `completion` gets whether they were granted.
    virtual void requestAuthorization(std::function<void(bool granted)> completion) = 0;

    virtual std::vector<NotificationCategory> categories() const = 0;
    virtual void setCategories(std::vector<NotificationCategory> categories) = 0;

    // `completion` (may be empty) gets the delivery error, none on success.
    virtual void add(NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) = 0;

    // Takes the delivered notifications with these identifiers away.
    virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;
};

}  // namespace pelmox
