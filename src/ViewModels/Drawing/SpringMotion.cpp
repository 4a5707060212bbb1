/*
 * Evaluates a damped spring in closed form from its last start, so any moment can be asked for
 * without stepping through frames.
 */
#include "ViewModels/Drawing/SpringMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelmox {
void SpringMotion::settle(double value) {
    // With no offset and no velocity, both amplitudes are zero and the value holds at any time.
    start_ = target_ = value;
    startVelocity_ = 0;
}

void SpringMotion::retarget(double target, double now) {
    // Value and velocity must be read before any field changes, since both derive from the old
    // motion; this keeps the movement smooth.
    const double present = value(now);
    startVelocity_ = velocity(now);
    start_ = present;
    target_ = target;
    startTime_ = now;
}

// x(t) = target + e^(−ζω₀t)·(A cos ω_d t + B sin ω_d t)
SpringMotion::Terms SpringMotion::terms(double now) const {
    Terms terms;
    const double t = std::max(0.0, now - startTime_);
    terms.decayRate = damping_ * 2 * std::numbers::pi / response_;
    // Needs a damping below 1: at 1 the frequency is zero and `b` divides by it.
    terms.frequency = 2 * std::numbers::pi / response_ * std::sqrt(1 - damping_ * damping_);
    terms.a = start_ - target_;
    terms.b = (startVelocity_ + terms.decayRate * terms.a) / terms.frequency;
    terms.decay = std::exp(-terms.decayRate * t);
    terms.cos = std::cos(terms.frequency * t);
    terms.sin = std::sin(terms.frequency * t);
    return terms;
}

double SpringMotion::value(double now) const {
    const Terms k = terms(now);
    return target_ + k.decay * (k.a * k.cos + k.b * k.sin);
}

double SpringMotion::velocity(double now) const {
    const Terms k = terms(now);
    return k.decay * (-k.decayRate * (k.a * k.cos + k.b * k.sin) +
                      k.frequency * (k.b * k.cos - k.a * k.sin));
}

bool SpringMotion::isSettled(double now) const {
    const double scale = std::max(1.0, std::abs(target_ - start_));
    // Both tests are needed, as a spring swinging through its target is there but still moving.
    return std::abs(value(now) - target_) < 1e-5 * scale && std::abs(velocity(now)) < 1e-3 * scale;
}

}  // namespace pelmox
