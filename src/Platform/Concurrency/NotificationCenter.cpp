/*
 * Maps each name to one signal, created when its first observer is added; posting and counting
 * only look it up, so a post to a name that was never observed ends without creating anything.
 */
#include "Platform/Concurrency/NotificationCenter.h"

#include <utility>

namespace pelmox {

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const std::string& name, nlohmann::json payload) {
    auto* signal = signalFor(name, false);
    if (!signal) return;
    // signalFor() has already released mutex_, so an observer called from here may post or add
    // observers on this center without deadlocking.
    signal->emit(Notification{name, std::move(payload)});
}

Subscription NotificationCenter::addObserver(const std::string& name, Observer observer) {
    return signalFor(name, true)->connect(std::move(observer));
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    auto* signal = signalFor(name, false);
    return signal ? signal->connectionCount() : 0;
}

Signal<Notification>* NotificationCenter::signalFor(const std::string& name, bool create) const {
    std::lock_guard lock(mutex_);
    auto it = signals_.find(name);
    if (it != signals_.end()) return it->second.get();
    if (!create) return nullptr;
    auto& slot = signals_[name];
    slot = std::make_unique<Signal<Notification>>();
    return slot.get();
}

}  // namespace pelmox
