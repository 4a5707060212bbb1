/*
 * Holds a single callback and records what the client answers. A registration stores the callback,
 * raise() hands it a message, and the callback may reply through allowPowerChange(), which adds to
 * a list that tests read back. One mutex guards the whole state.
 */
#include "Platform/Simulated/PowerManagement/SimulatedPowerEvents.h"

namespace pelmox {

PowerEvents::Registration SimulatedPowerEvents::registerForSystemPower(Callback callback) {
    std::lock_guard lock(mutex_);
    if (failNext_) {
        failNext_ = false;
        return {};
    }
    ++registrations_;
    callback_ = std::move(callback);
    // Stepping by two keeps successive pairs apart: the first registration gets 0x1102 and 0x1103,
    // the next 0x1104 and 0x1105.
    nextPort_ += 2;
    return {nextPort_, nextPort_ + 1};
}

void SimulatedPowerEvents::allowPowerChange(std::uint32_t rootPort, std::intptr_t messageArgument) {
    std::lock_guard lock(mutex_);
    acknowledgements_.emplace_back(rootPort, messageArgument);
}

void SimulatedPowerEvents::deregister(std::uint32_t notifierObject) {
    if (notifierObject == 0) return;
    std::lock_guard lock(mutex_);
    callback_ = nullptr;
}

void SimulatedPowerEvents::closeConnection(std::uint32_t) {}

void SimulatedPowerEvents::failNextRegistration() {
    std::lock_guard lock(mutex_);
    failNext_ = true;
}

bool SimulatedPowerEvents::raise(std::uint32_t messageType, std::intptr_t messageArgument) {
    Callback callback;
    {
        // Copying under the lock lets the callback call allowPowerChange() or deregister(), which
        // lock this non-recursive mutex themselves.
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    if (!callback) return false;
    callback(messageType, messageArgument);
    return true;
}

std::vector<std::pair<std::uint32_t, std::intptr_t>> SimulatedPowerEvents::acknowledgements() const {
    std::lock_guard lock(mutex_);
    return acknowledgements_;
}

int SimulatedPowerEvents::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

}  // namespace pelmox
