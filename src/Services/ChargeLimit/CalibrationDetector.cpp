/*
 * Emits a signal once the battery has kept charging at or above its inferred limit for the dwell
 * time, unless one fired recently. Limits and power states are posted to the main queue, stored as
 * the latest of their kind, and each arrival runs evaluate, which moves the phase from idle
 * through maybe to cooldown. No timer is involved: the dwell is checked only when a new value
 * arrives.
 */
#include "Services/ChargeLimit/CalibrationDetector.h"

#include "Platform/Values/NumericConversion.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

// Subscribing is a separate step because weak_from_this is empty until a shared_ptr owns the
// object, which is not yet so in the constructor.
std::shared_ptr<CalibrationDetector> CalibrationDetector::create(Inputs inputs) {
    auto detector = std::make_shared<CalibrationDetector>(Passkey{}, std::move(inputs));
    detector->subscribe();
    return detector;
}

CalibrationDetector::CalibrationDetector(Passkey, Inputs inputs) : inputs_(std::move(inputs)) {}

void CalibrationDetector::subscribe() {
    // The callbacks hold weak pointers, so neither a subscription nor a queued task keeps the
    // detector alive; a value that arrives after its end is dropped.
    std::weak_ptr<CalibrationDetector> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = inputs_.mainQueue;
    subscriptions_.push_back(inputs_.limits.subscribe([weak, weakQueue](const InferredLimit& limit) {
        if (auto queue = weakQueue.lock()) {
            queue->post([weak, limit] {
                if (auto self = weak.lock()) self->receiveLimit(limit);
            });
        }
    }));
    subscriptions_.push_back(inputs_.states.subscribe([weak, weakQueue](const PowerState& state) {
        if (auto queue = weakQueue.lock()) {
            queue->post([weak, reading = ChargeReading(state)] {
                if (auto self = weak.lock()) self->receiveState(reading);
            });
        }
    }));
}

void CalibrationDetector::receiveLimit(const InferredLimit& limit) {
    lastLimit_ = limit;
    evaluate();
}

void CalibrationDetector::receiveState(const ChargeReading& reading) {
    lastReading_ = reading;
    evaluate();
}

bool CalibrationDetector::qualifies() const {
    const auto limit = lastLimit_.percent();
    // A limit of 100 is no limit to exceed, so 99 is the highest that counts.
    if (!limit || *limit > 99 || !lastReading_ || !lastReading_->isCharging) return false;
    // A percentage that is not a finite number does not qualify.
    const auto percent = roundedInteger<int>(lastReading_->batteryPercentage);
    return percent && *percent >= *limit;
}

void CalibrationDetector::evaluate() {
    // One reading that does not qualify discards the dwell gathered so far, and is also the way
    // out of cooldown.
    if (!qualifies()) {
        phase_ = Phase::idle;
        maybeStartedAt_.reset();
        return;
    }
    // Checked before the phases, so a recent firing holds even when this detector has just started
    // in idle.
    if (isInCooldown()) {
        phase_ = Phase::cooldown;
        return;
    }
    const WallTime now = inputs_.clock->now();
    switch (phase_) {
        case Phase::idle:
            phase_ = Phase::maybe;
            maybeStartedAt_ = now;
            return;
        case Phase::maybe:
            if (!maybeStartedAt_) {
                maybeStartedAt_ = now;
            } else if (now - *maybeStartedAt_ >= dwell) {
                fire();
            }
            return;
        case Phase::cooldown:
            // Left only through a reading that does not qualify: a new cycle must begin anew.
            return;
    }
}

bool CalibrationDetector::isInCooldown() const {
    const auto lastFired = inputs_.settings->settings.snapshot()->calibrationToastLastFiredAt;
    if (!lastFired) return false;
    const auto elapsed = inputs_.clock->now() - *lastFired;
    // A firing time in the future, as after the clock was set back, gives a negative age and does
    // not block.
    return elapsed >= WallTime::duration::zero() && elapsed < cooldown;
}

void CalibrationDetector::fire() {
    log_.info("calibration toast fired");
    const WallTime now = inputs_.clock->now();
    // Stored before the signal goes out, so listeners already find the new firing time in the
    // settings.
    inputs_.settings->settings.modify([now](PelmoxSettings& settings) { settings.calibrationToastLastFiredAt = now; });
    inputs_.settings->save();
    calibrationFires.emit();
    phase_ = Phase::cooldown;
    maybeStartedAt_.reset();
}

}  // namespace pelmox
