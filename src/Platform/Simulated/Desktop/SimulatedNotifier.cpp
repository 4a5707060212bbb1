/*
 * Keeps notifications in memory in place of showing them. add() asks the delegate about
 * presentation, then records the request and, unless a failure is set, puts it in the delivered
 * list, which respond() searches to play a person's answer. One mutex guards the state, and it is
 * released before the delegate or a completion is called, so they may call back into the notifier.
 */
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"

#include <algorithm>

namespace pelmox {

void SimulatedNotifier::setDelegate(std::weak_ptr<NotificationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

// Returns false when the delegate is gone or no delivered notification has the identifier. An
// answered notification stays in the delivered list.
bool SimulatedNotifier::respond(const std::string& identifier, const std::string& actionIdentifier) {
    std::shared_ptr<NotificationDelegate> delegate;
    NotificationResponse response;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
        const auto shown = std::find_if(delivered_.begin(), delivered_.end(), [&](const NotificationRequest& r) {
            return r.identifier == identifier;
        });
        if (!delegate || shown == delivered_.end()) return false;
        // Copied under the lock, because shown points into delivered_, which another thread may
        // change once the lock is released.
        response = {shown->categoryIdentifier.value_or(""), actionIdentifier};
    }
    delegate->didReceive(response, {});
    return true;
}

NotificationAuthorizationStatus SimulatedNotifier::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void SimulatedNotifier::requestAuthorization(std::function<void(bool granted)> completion) {
    bool granted = false;
    {
        std::lock_guard lock(mutex_);
        ++authorizationRequests_;
        // The grant setting matters only for the first decision; later requests repeat the stored
        // status until setAuthorizationStatus() changes it.
        if (status_ == NotificationAuthorizationStatus::notDetermined) {
            status_ = grants_ ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
        }
        granted = status_ == NotificationAuthorizationStatus::authorized;
    }
    if (completion) completion(granted);
}

std::vector<NotificationCategory> SimulatedNotifier::categories() const {
    std::lock_guard lock(mutex_);
    return categories_;
}

void SimulatedNotifier::setCategories(std::vector<NotificationCategory> categories) {
    std::lock_guard lock(mutex_);
    categories_ = std::move(categories);
}

void SimulatedNotifier::add(NotificationRequest request,
                            std::function<void(std::optional<std::string> error)> completion) {
    std::shared_ptr<NotificationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    // Without a delegate a banner is assumed. The answer only picks the log level; the request is
    // delivered either way.
    const bool banner = !delegate || delegate->willPresent(request).banner;
    std::optional<std::string> error;
    {
        std::lock_guard lock(mutex_);
        error = deliveryError_;
        log_.log(banner ? LogLevel::notice : LogLevel::info, "notification {}: {} — {}", request.identifier,
                 request.title, request.body);
        if (!error) {
            // A request with a known identifier replaces the old one and moves to the end: a, b
            // followed by a new a leaves b, a.
            std::erase_if(delivered_, [&](const NotificationRequest& shown) { return shown.identifier == request.identifier; });
            delivered_.push_back(request);
        }
        // Failed requests are recorded too. The move comes last because the log and the delivered
        // list still need the request.
        requests_.push_back(std::move(request));
    }
    if (completion) completion(error);
}

void SimulatedNotifier::removeDelivered(const std::vector<std::string>& identifiers) {
    std::lock_guard lock(mutex_);
    std::erase_if(delivered_, [&](const NotificationRequest& shown) {
        return std::find(identifiers.begin(), identifiers.end(), shown.identifier) != identifiers.end();
    });
}

void SimulatedNotifier::setAuthorizationStatus(NotificationAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void SimulatedNotifier::setGrantsAuthorization(bool grants) {
    std::lock_guard lock(mutex_);
    grants_ = grants;
}

// The error applies to every later add() until nullopt is passed.
void SimulatedNotifier::failDeliveries(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    deliveryError_ = std::move(error);
}

std::vector<NotificationRequest> SimulatedNotifier::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<NotificationRequest> SimulatedNotifier::delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

int SimulatedNotifier::authorizationRequests() const {
    std::lock_guard lock(mutex_);
    return authorizationRequests_;
}

}  // namespace pelmox
