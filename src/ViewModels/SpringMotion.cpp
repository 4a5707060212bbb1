/*
 * Computes an underdamped spring in closed form from its last start point, start velocity and
 * start time, so any moment can be asked for without stepping through the ones before.
 */
#include "ViewModels/SpringMotion.h"

#include <cmath>
#include <algorithm>
#include <numbers>

namespace pelmox {
void SpringMotion::settle(double value) {
    // With no distance and no velocity the formula yields the target at any time, so the start
    // time needs no change.
    start_ = target_ = value;
    startVelocity_ = 0;
}

void SpringMotion::retarget(double target, double now) {
    // Position and velocity are both read before any field changes, since each depends on the old
    // start, target and time. The motion then bends to the new target without a jump.
    const double present = value(now);
    startVelocity_ = velocity(now);
    start_ = present;
    target_ = target;
    startTime_ = now;
}

// x(t) = target + e^(−ζω₀t)·(A cos ω_d t + B sin ω_d t)
double SpringMotion::value(double now) const {
    const double t = std::max(0.0, now - startTime_);
    const double w0 = 2 * std::numbers::pi / response_;
    // Needs a damping below 1: at 1 this is zero and b divides by it.
    const double wd = w0 * std::sqrt(1 - damping_ * damping_);
    const double a = start_ - target_;
    const double b = (startVelocity_ + damping_ * w0 * a) / wd;
    return target_ + std::exp(-damping_ * w0 * t) * (a * std::cos(wd * t) + b * std::sin(wd * t));
}

double SpringMotion::velocity(double now) const {
    const double t = std::max(0.0, now - startTime_);
    const double w0 = 2 * std::numbers::pi / response_;
    const double wd = w0 * std::sqrt(1 - damping_ * damping_);
    const double a = start_ - target_;
    const double b = (startVelocity_ + damping_ * w0 * a) / wd;
    const double decay = std::exp(-damping_ * w0 * t);
    return decay * ((-damping_ * w0) * (a * std::cos(wd * t) + b * std::sin(wd * t)) +
                    (-a * wd * std::sin(wd * t) + b * wd * std::cos(wd * t)));
}

bool SpringMotion::isSettled(double now) const {
    // A travel of 200 allows 0.002 of distance and 0.2 of velocity.
    const double scale = std::max(1.0, std::abs(target_ - start_));
    return std::abs(value(now) - target_) < 1e-5 * scale && std::abs(velocity(now)) < 1e-3 * scale;
}

}  // namespace pelmox
