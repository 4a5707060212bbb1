#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Desktop/Notifier.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Shows nothing: records the categories and every request, and logs each request at notice
// level so a person sees the alert in the log (one the delegate would not present as a banner
// only at info level). Authorization starts not determined; a request grants it unless
// `grantsAuthorization` is false. Completions run at once on the caller's thread. Thread-safe.
// For tests and headless runs.
class SimulatedNotifier final : public Notifier {
public:
    void setDelegate(std::weak_ptr<NotificationDelegate> delegate) override;
    NotificationAuthorizationStatus authorizationStatus() const override;
    void requestAuthorization(std::function<void(bool granted)> completion) override;
    std::vector<NotificationCategory> categories() const override;
    void setCategories(std::vector<NotificationCategory> categories) override;
    void add(NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;

    // Test controls.
    void setAuthorizationStatus(NotificationAuthorizationStatus status);
    void setGrantsAuthorization(bool grants);
    void failDeliveries(std::optional<std::string> error);

    // The person answers the delivered notification `identifier` with `actionIdentifier`: the
    // delegate hears of it (on the caller's thread). False when no such notification is
    // delivered or there is no delegate.
    bool respond(const std::string& identifier, const std::string& actionIdentifier);

    // Every request added, removed ones included.
    std::vector<NotificationRequest> requests() const;
    // The requests still delivered: a later request replaces one with its identifier.
    std::vector<NotificationRequest> delivered() const;
    int authorizationRequests() const;

private:
    Logger log_{"com.pelmox.sim", "SimulatedNotifier"};
    mutable std::mutex mutex_;
    std::weak_ptr<NotificationDelegate> delegate_;
    NotificationAuthorizationStatus status_ = NotificationAuthorizationStatus::notDetermined;
    bool grants_ = true;
    std::optional<std::string> deliveryError_;
    std::vector<NotificationCategory> categories_;
    std::vector<NotificationRequest> requests_;
    std::vector<NotificationRequest> delivered_;
    int authorizationRequests_ = 0;
};

}  // namespace pelmox
