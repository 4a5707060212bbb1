/*
 * Caches the process thermal state and a pressure level, and updates them from two notification
 * sources. create() builds the object and then calls start(), which stores the first state,
 * subscribes to state changes and registers for the Darwin notification. State changes go through
 * thermalStateChanged() to the callback, while pressure notifications hop to the main queue before
 * the level is read. When there is no registered token, the level follows the public thermal state
 * instead.
 */
#include "Services/Readers/ThermalMonitor.h"

#include <limits>

namespace pelmox {

std::shared_ptr<ThermalMonitor> ThermalMonitor::create(std::shared_ptr<ThermalSource> source,
                                                       std::shared_ptr<MainQueue> mainQueue) {
    auto monitor =
        std::make_shared<ThermalMonitor>(Passkey{}, std::move(source), std::move(mainQueue));
    // Must follow make_shared: weak_from_this() gives an empty pointer inside the constructor, and
    // the handlers would then do nothing.
    monitor->start();
    return monitor;
}

ThermalMonitor::ThermalMonitor(Passkey, std::shared_ptr<ThermalSource> source,
                               std::shared_ptr<MainQueue> mainQueue)
    : source_(std::move(source)), mainQueue_(std::move(mainQueue)) {}

void ThermalMonitor::start() {
    const ThermalState state = source_->thermalState();
    {
        std::lock_guard lock(stateLock_);
        currentState_ = state;
    }
    std::weak_ptr<ThermalMonitor> weak = weak_from_this();
    stateObservation_ = source_->observeThermalStateChanges([weak] {
        if (auto self = weak.lock()) self->thermalStateChanged();
    });
    registerDarwinNotification();
}

ThermalMonitor::~ThermalMonitor() {
    // The state observation is dropped before the Darwin token is cancelled. The token is copied
    // under the lock and cancelled outside it, so the source is not called with the lock held.
    stateObservation_.reset();
    std::int32_t token = noToken;
    {
        std::lock_guard lock(stateLock_);
        token = darwinNotifyToken_;
    }
    if (token != noToken) source_->cancelNotification(token);
}

void ThermalMonitor::registerDarwinNotification() {
    std::weak_ptr<ThermalMonitor> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = mainQueue_;
    // The token is known only once registering returns; the handler runs later, on the main
    // queue, and reads it from the monitor.
    const auto token =
        source_->registerNotification(ThermalSource::pressureLevelNotification, [weak, weakQueue] {
            // Both captures are weak: the registration keeps neither the queue nor the monitor
            // alive, and a notification arriving after either is gone is dropped.
            auto queue = weakQueue.lock();
            if (!queue) return;
            queue->post([weak] {
                auto self = weak.lock();
                if (!self) return;
                std::int32_t current = noToken;
                {
                    std::lock_guard lock(self->stateLock_);
                    current = self->darwinNotifyToken_;
                }
                // Without a token there is nothing to query, so the notification is ignored.
                if (current != noToken) self->pressureNotificationPosted(current);
            });
        });
    if (!token) {
        {
            std::lock_guard lock(stateLock_);
            darwinNotifyToken_ = noToken;
        }
        // Called after the lock is released, because it takes the same non-recursive mutex itself.
        seedPressureLevelFromPublicState();
        return;
    }
    std::lock_guard lock(stateLock_);
    darwinNotifyToken_ = *token;
}

void ThermalMonitor::pressureNotificationPosted(std::int32_t token) {
    // A state that cannot be read is stored as level 0.
    const std::uint64_t state = source_->notificationState(token).value_or(0);
    // A state beyond the signed range is stored as the largest level rather than wrapping.
    const auto level = state > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                           ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(state);
    std::lock_guard lock(stateLock_);
    pressureLevel_ = level;
}

void ThermalMonitor::seedPressureLevelFromPublicState() {
    // The source is asked before locking, so readers on other threads never wait for the system.
    const std::int64_t level = thermalStateNumber(source_->thermalState());
    std::lock_guard lock(stateLock_);
    pressureLevel_ = level;
}

void ThermalMonitor::thermalStateChanged() {
    const ThermalState state = source_->thermalState();
    bool registered = false;
    std::function<void(ThermalState)> callback;
    {
        std::lock_guard lock(stateLock_);
        currentState_ = state;
        registered = darwinNotifyToken_ != noToken;
        // Copied under the lock and called after it is released, so the callback may call
        // currentState() or setOnThermalStateChange() without deadlocking.
        callback = onThermalStateChange_;
    }
    // Runs before the callback, so a callback that reads pressureLevel() sees the level belonging
    // to the new state.
    if (!registered) seedPressureLevelFromPublicState();
    if (callback) callback(state);
}

ThermalState ThermalMonitor::currentState() const {
    std::lock_guard lock(stateLock_);
    return currentState_;
}

std::int64_t ThermalMonitor::pressureLevel() const {
    std::lock_guard lock(stateLock_);
    return pressureLevel_;
}

// Replaces the previous callback; an empty function turns reporting off. A change already being
// handled on another thread may still call the old one, since it works on a copy.
void ThermalMonitor::setOnThermalStateChange(std::function<void(ThermalState)> callback) {
    std::lock_guard lock(stateLock_);
    onThermalStateChange_ = std::move(callback);
}

std::string ThermalMonitor::displayText(ThermalState state) {
    switch (state) {
        case ThermalState::nominal:
            return "Nominal";
        case ThermalState::fair:
            return "Fair";
        case ThermalState::serious:
            return "Serious";
        case ThermalState::critical:
            return "Critical";
    }
    // Reached only by a value outside the four enumerators, which an enum can hold when it is
    // converted from a raw number.
    return "Unknown";
}

}  // namespace pelmox
