/*
 * Keeps one registration for system power messages and reacts to three of them. start() stores the
 * root port and the notifier, handle() needs the port to answer the system, and stop() gives both
 * back. Zero in either field means not held, so start() can refuse a second registration and
 * stop() can be repeated.
 */
#include "PelmoxHelper/SystemPowerObserver.h"

#include <utility>

namespace pelmox {

SystemPowerObserver::SystemPowerObserver(std::shared_ptr<PowerEvents> events, std::function<void()> onWillSleep,
                                         std::function<void()> onDidWake)
    : onWillSleep_(std::move(onWillSleep)), onDidWake_(std::move(onDidWake)), events_(std::move(events)) {}

SystemPowerObserver::~SystemPowerObserver() { stop(); }

void SystemPowerObserver::start() {
    if (rootPort_ != 0) {
        log_.notice("SystemPowerObserver.start() called twice — ignoring redundant registration");
        return;
    }
    // The observer outlives its registration (stop() runs before destruction), so the raw
    // pointer is the callback's context, as the system's C callback would have it.
    const auto registration = events_->registerForSystemPower(
        [this](std::uint32_t type, std::intptr_t argument) { handle(type, argument); });
    if (registration.rootPort == 0) {
        log_.fault("IORegisterForSystemPower failed — sleep/wake observer inactive");
        return;
    }
    rootPort_ = registration.rootPort;
    notifierObject_ = registration.notifierObject;
    log_.notice("system power observer registered rootPort={}", rootPort_);
}

void SystemPowerObserver::stop() {
    // The notifier goes before its port. Zeroing both afterwards lets the destructor run stop()
    // again after an explicit call.
    if (notifierObject_ != 0) events_->deregister(notifierObject_);
    if (rootPort_ != 0) events_->closeConnection(rootPort_);
    notifierObject_ = 0;
    rootPort_ = 0;
}

void SystemPowerObserver::handle(std::uint32_t messageType, std::intptr_t messageArgument) {
    switch (messageType) {
        case PowerMessage::canSystemSleep:
            events_->allowPowerChange(rootPort_, messageArgument);  // idle sleep is never vetoed
            return;
        case PowerMessage::systemWillSleep:
            log_.notice("kIOMessageSystemWillSleep — flushing pre-sleep SMC pause-write");
            // Must return before the acknowledgement below, since the system may sleep as soon as
            // it gets that; a slow callback holds sleep back.
            if (onWillSleep_) onWillSleep_();
            events_->allowPowerChange(rootPort_, messageArgument);
            return;
        case PowerMessage::systemHasPoweredOn:
            log_.notice("kIOMessageSystemHasPoweredOn — re-evaluating charge gate");
            // Power-on needs no acknowledgement. An empty callback is skipped.
            if (onDidWake_) onDidWake_();
            return;
        default:
            return;
    }
}

}  // namespace pelmox
