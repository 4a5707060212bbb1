/*
 * Turns the system's power messages into in-process sleep and wake notifications. start()
 * registers a callback that leads to handle(), which posts the notifications and answers the sleep
 * messages through the registration's root port. That port also serves as the started flag: zero
 * means not registered.
 */
#include "Platform/Desktop/WorkspaceSleepNotifier.h"

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/WorkspaceNotifications.h"

namespace pelmox {

WorkspaceSleepNotifier::WorkspaceSleepNotifier(std::shared_ptr<PowerEvents> events, NotificationCenter& notifications)
    : events_(std::move(events)), notifications_(notifications) {}

WorkspaceSleepNotifier::~WorkspaceSleepNotifier() { stop(); }

bool WorkspaceSleepNotifier::start() {
    // A repeated start() keeps the existing registration, so no message is handled twice.
    if (registration_.rootPort != 0) return true;
    // stop() ends delivery before this object goes, so the callback may hold it plainly.
    registration_ = events_->registerForSystemPower(
        [this](std::uint32_t type, std::intptr_t argument) { handle(type, argument); });
    if (registration_.rootPort == 0) {
        log_.fault("registration for system power messages failed — sleep and wake go unnoticed");
        return false;
    }
    return true;
}

// Also runs from the destructor, even after a failed start(). Clearing the registration lets a
// later start() register anew.
void WorkspaceSleepNotifier::stop() {
    events_->deregister(registration_.notifierObject);
    events_->closeConnection(registration_.rootPort);
    registration_ = {};
}

void WorkspaceSleepNotifier::handle(std::uint32_t messageType, std::intptr_t messageArgument) {
    switch (messageType) {
        case PowerMessage::canSystemSleep:
            events_->allowPowerChange(registration_.rootPort, messageArgument);
            return;
        case PowerMessage::systemWillSleep:
            // Posted before the answer, because the system may go to sleep as soon as the change
            // is allowed.
            notifications_.post(WorkspaceNotification::willSleep);
            events_->allowPowerChange(registration_.rootPort, messageArgument);
            return;
        case PowerMessage::systemHasPoweredOn:
            notifications_.post(WorkspaceNotification::didWake);
            return;
        default:
            return;
    }
}

}  // namespace pelmox
