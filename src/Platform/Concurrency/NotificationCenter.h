#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

struct Notification {
    std::string name;
    nlohmann::json payload;
};

// In-process broadcast of named notifications. post() calls the observers of that name
// synchronously on the posting thread, in the order they were added; an observer added or
// removed during a post takes effect from the next post. Safe from any thread. An observer
// stays registered while its Subscription lives, which may outlive the center.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center.
    static NotificationCenter& shared();

    void post(const std::string& name, nlohmann::json payload = nullptr);

    [[nodiscard]] Subscription addObserver(const std::string& name, Observer observer);

    std::size_t observerCount(const std::string& name) const;

private:
    // Signals are never removed, so a pointer taken under the lock stays valid without it.
    Signal<Notification>* signalFor(const std::string& name, bool create) const;

    mutable std::mutex mutex_;
    mutable std::map<std::string, std::unique_ptr<Signal<Notification>>> signals_;
};

}  // namespace pelmox
