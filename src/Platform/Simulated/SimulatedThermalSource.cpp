/*
 * Turns changes of the simulated Mac into thermal state callbacks and pressure level posts. The
 * first listener of either kind starts the following of the Mac; each reported machine change is
 * then compared with lastState_, and a difference fires both signals. When the last listener
 * leaves, the following ends and lastState_ is forgotten. mutex_ guards the registrations and the
 * following, while signals are emitted and subscriptions ended outside it.
 */
#include "Platform/Simulated/SimulatedThermalSource.h"

namespace pelmox {

std::shared_ptr<SimulatedThermalSource> SimulatedThermalSource::create(
    std::shared_ptr<SimulatedMac> mac) {
    // make_shared needs a public constructor; the private Passkey still leaves create as the way
    // in, which ensures the shared ownership that weak_from_this relies on.
    return std::make_shared<SimulatedThermalSource>(Passkey{}, std::move(mac));
}

SimulatedThermalSource::SimulatedThermalSource(Passkey, std::shared_ptr<SimulatedMac> mac)
    : mac_(std::move(mac)) {}

ThermalState SimulatedThermalSource::thermalState() const {
    return mac_->systemState().thermalState;
}

std::uint64_t SimulatedThermalSource::pressureLevel(ThermalState state) {
    return static_cast<std::uint64_t>(thermalStateNumber(state));
}

Subscription SimulatedThermalSource::observeThermalStateChanges(std::function<void()> onChange) {
    return withMacFollowed(stateChanged_.connect([onChange = std::move(onChange)] { onChange(); }));
}

std::optional<std::int32_t> SimulatedThermalSource::registerNotification(
    std::string_view name, std::function<void()> onPost) {
    {
        std::lock_guard lock(mutex_);
        if (registrationsFail_) return std::nullopt;
    }
    // Stays empty for any other name: the handler is dropped, yet the caller still gets a token
    // that can be queried and cancelled.
    Subscription posted;
    if (name == pressureLevelNotification)
        posted = pressurePosted_.connect([onPost = std::move(onPost)] { onPost(); });
    std::int32_t token = 0;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        registrations_.emplace(token, Registration{std::string(name), std::move(posted)});
    }
    // Comes after the registration is stored, so a listener leaving on another thread at this
    // moment finds it and does not end the following.
    followMac();
    return token;
}

std::optional<std::uint64_t> SimulatedThermalSource::notificationState(std::int32_t token) const {
    std::string name;
    {
        std::lock_guard lock(mutex_);
        auto found = registrations_.find(token);
        if (found == registrations_.end()) return std::nullopt;
        name = found->second.name;
    }
    // A known token of another name reads 0, while an unknown or cancelled token gives no value.
    if (name != pressureLevelNotification) return 0;
    return pressureLevel(thermalState());
}

void SimulatedThermalSource::cancelNotification(std::int32_t token) {
    Subscription posted;
    {
        std::lock_guard lock(mutex_);
        auto found = registrations_.find(token);
        if (found == registrations_.end()) return;
        posted = std::move(found->second.posted);
        registrations_.erase(found);
    }
    // Outside the lock: ending the subscription waits for a handler that is running.
    posted.reset();
    stopFollowingIfUnused();
}

void SimulatedThermalSource::setRegistrationsFail(bool fail) {
    std::lock_guard lock(mutex_);
    registrationsFail_ = fail;
}

// The caller must hold mutex_, since registrations_ is read here.
bool SimulatedThermalSource::hasListenersLocked() const {
    return stateChanged_.connectionCount() > 0 || !registrations_.empty();
}

Subscription SimulatedThermalSource::withMacFollowed(Subscription listener) {
    followMac();
    auto held = std::make_shared<Subscription>(std::move(listener));
    std::weak_ptr<SimulatedThermalSource> weak = weak_from_this();
    // The listener is ended first, so that it no longer counts when stopFollowingIfUnused looks
    // for remaining ones. The weak pointer keeps a held subscription from prolonging the source's
    // life.
    return Subscription([held, weak] {
        held->reset();
        if (auto self = weak.lock()) self->stopFollowingIfUnused();
    });
}

void SimulatedThermalSource::followMac() {
    const ThermalState state = thermalState();
    bool follow = false;
    {
        std::lock_guard lock(mutex_);
        // Set only when empty: if the baseline is nominal and the Mac has just turned fair, a
        // second listener joining now must not overwrite it, or the next check would see no change
        // and the first listener would miss it.
        if (!lastState_) lastState_ = state;
        follow = !macChanges_.isActive();
    }
    if (follow) {
        std::weak_ptr<SimulatedThermalSource> weak = weak_from_this();
        auto changes = mac_->observeMachineChanges([weak] {
            if (auto self = weak.lock()) self->checkForChanges();
        });
        std::lock_guard lock(mutex_);
        // Two threads can both have found no following and subscribed. The later one keeps its own
        // in `changes`, which ends on return, after the lock is released.
        if (!macChanges_.isActive()) macChanges_ = std::move(changes);
    }
}

void SimulatedThermalSource::stopFollowingIfUnused() {
    // Declared outside the block so that the following ends after the unlock. checkForChanges
    // takes the same mutex, and waiting for it with the lock held would deadlock.
    Subscription changes;
    {
        std::lock_guard lock(mutex_);
        if (hasListenersLocked()) return;
        changes = std::move(macChanges_);
        lastState_.reset();
    }
}

void SimulatedThermalSource::checkForChanges() {
    const ThermalState state = thermalState();
    {
        std::lock_guard lock(mutex_);
        // Comparing and storing under one lock lets a single caller report a given change. The
        // signals fire after the unlock, so handlers can call methods that take mutex_, such as
        // notificationState.
        if (lastState_ == state) return;
        lastState_ = state;
    }
    stateChanged_.emit();
    pressurePosted_.emit();
}

}  // namespace pelmox
