/*
 * Turns changes of the machine's asleep flag into power messages for the registered callbacks. The
 * Mac's change callback runs checkForChanges, which compares the flag with lastAsleep_ and posts
 * one message per listener to the main queue, where deliver makes the call. The first registration
 * starts following the Mac, and the end of the last one stops it. mutex_ is released before the
 * Mac, the queue or a callback is called.
 */
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"

namespace pelmox {

std::shared_ptr<SimulatedMachinePowerEvents> SimulatedMachinePowerEvents::create(
    std::shared_ptr<SimulatedMac> mac, std::shared_ptr<MainQueue> mainQueue) {
    // weak_from_this gives a usable reference only under a shared_ptr; without one, the change
    // callback and the posted messages would find no object and do nothing.
    return std::make_shared<SimulatedMachinePowerEvents>(Passkey{}, std::move(mac),
                                                         std::move(mainQueue));
}

SimulatedMachinePowerEvents::SimulatedMachinePowerEvents(Passkey, std::shared_ptr<SimulatedMac> mac,
                                                         std::shared_ptr<MainQueue> mainQueue)
    : mac_(std::move(mac)), mainQueue_(std::move(mainQueue)) {}

bool SimulatedMachinePowerEvents::asleepNow() const {
    return mac_->systemState().asleep;
}

PowerEvents::Registration SimulatedMachinePowerEvents::registerForSystemPower(Callback callback) {
    // Read before taking the lock: the Mac has a lock of its own.
    const bool asleep = asleepNow();
    Registration registration;
    bool follow = false;
    {
        std::lock_guard lock(mutex_);
        // With listeners already there, a change not yet looked at is still theirs.
        if (listeners_.empty()) lastAsleep_ = asleep;
        // Each registration takes two numbers, 0x2100 and 0x2101 first, then 0x2102 and 0x2103, so
        // closing one connection leaves the others alone.
        registration = {nextPort_, nextPort_ + 1};
        nextPort_ += 2;
        listeners_[registration.notifierObject] = {
            registration.rootPort, std::make_shared<const Callback>(std::move(callback))};
        follow = !macChanges_.isActive();
    }
    if (follow) {
        std::weak_ptr<SimulatedMachinePowerEvents> weak = weak_from_this();
        auto changes = mac_->observeMachineChanges([weak] {
            if (auto self = weak.lock()) self->checkForChanges();
        });
        std::lock_guard lock(mutex_);
        // Two threads registering at once may both have subscribed. The first to get here keeps
        // its subscription; the other's ends with `changes`, after the lock is released.
        if (!macChanges_.isActive()) macChanges_ = std::move(changes);
    }
    return registration;
}

void SimulatedMachinePowerEvents::allowPowerChange(std::uint32_t rootPort,
                                                   std::intptr_t messageArgument) {
    std::lock_guard lock(mutex_);
    // Recorded unchecked: the pair need not match a listener or a message that was sent.
    acknowledgements_.emplace_back(rootPort, messageArgument);
}

void SimulatedMachinePowerEvents::deregister(std::uint32_t notifierObject) {
    if (notifierObject == 0) return;
    {
        std::lock_guard lock(mutex_);
        listeners_.erase(notifierObject);
    }
    stopFollowingIfUnused();
}

void SimulatedMachinePowerEvents::closeConnection(std::uint32_t rootPort) {
    if (rootPort == 0) return;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(listeners_,
                      [rootPort](const auto& entry) { return entry.second.rootPort == rootPort; });
    }
    stopFollowingIfUnused();
}

void SimulatedMachinePowerEvents::stopFollowingIfUnused() {
    Subscription changes;  // ended outside the lock: that waits for a check that is running
    // Must stay declared after `changes`: locals are destroyed in reverse order, so the mutex is
    // free when the subscription ends. A running check needs that mutex, and waiting for it with
    // the lock held would deadlock.
    std::lock_guard lock(mutex_);
    if (!listeners_.empty()) return;
    changes = std::move(macChanges_);
    // Without a value, a check that comes late returns early, and the next registration sets a new
    // starting point.
    lastAsleep_.reset();
}

std::vector<std::pair<std::uint32_t, std::intptr_t>> SimulatedMachinePowerEvents::acknowledgements()
    const {
    std::lock_guard lock(mutex_);
    return acknowledgements_;
}

void SimulatedMachinePowerEvents::checkForChanges() {
    const bool asleep = asleepNow();
    std::vector<std::uint32_t> notifiers;
    std::uint32_t messageType = 0;
    std::intptr_t messageArgument = 0;
    {
        std::lock_guard lock(mutex_);
        if (!lastAsleep_ || *lastAsleep_ == asleep) return;
        // Stored under the same lock as the comparison, so two overlapping checks do not both
        // announce one change.
        lastAsleep_ = asleep;
        messageType = asleep ? PowerMessage::systemWillSleep : PowerMessage::systemHasPoweredOn;
        // Only a sleep uses up an argument: sleep, wake, sleep send 1, 0, 2.
        if (asleep) messageArgument = nextSleepArgument_++;
        for (const auto& entry : listeners_) notifiers.push_back(entry.first);
    }
    std::weak_ptr<SimulatedMachinePowerEvents> weak = weak_from_this();
    for (const std::uint32_t notifier : notifiers) {
        mainQueue_->post([weak, notifier, messageType, messageArgument] {
            if (auto self = weak.lock()) self->deliver(notifier, messageType, messageArgument);
        });
    }
}

// Looks the listener up again on the main thread: it may have gone since the post.
void SimulatedMachinePowerEvents::deliver(std::uint32_t notifierObject, std::uint32_t messageType,
                                          std::intptr_t messageArgument) {
    std::shared_ptr<const Callback> callback;
    {
        std::lock_guard lock(mutex_);
        auto found = listeners_.find(notifierObject);
        if (found == listeners_.end()) return;
        // Shares ownership, so the callback outlives the call even if it deregisters itself from
        // within.
        callback = found->second.callback;
    }
    if (*callback) (*callback)(messageType, messageArgument);
}

}  // namespace pelmox
