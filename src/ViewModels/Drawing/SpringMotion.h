#pragma once

#include <algorithm>

namespace pelmox {

// A damped spring from a start value to a target, as a function of the seconds since it
// started: response is the undamped period, damping the fraction of critical damping (below 1).
// Restarting from the present value and velocity keeps a retargeted motion smooth.
class SpringMotion {
  public:
    SpringMotion(double response, double damping) : response_(response), damping_(damping) {}

    // Jumps to `value` at rest.
    void settle(double value);
    // Springs from where it is at `now` towards `target`.
    void retarget(double target, double now);

    double value(double now) const;
    double velocity(double now) const;
    double target() const { return target_; }
    // Within a hundredth of a thousandth of the distance, and slow.
    bool isSettled(double now) const;

  private:
    // The solution's parts at `now`: x = target + decay·(a·cos + b·sin).
    struct Terms {
        double decayRate = 0;  // ζω₀
        double frequency = 0;  // ω_d
        double a = 0;
        double b = 0;
        double decay = 0;
        double cos = 0;
        double sin = 0;
    };
    Terms terms(double now) const;

    double response_;
    double damping_;
    double start_ = 0;
    double startVelocity_ = 0;
    double target_ = 0;
    double startTime_ = 0;
};

}  // namespace pelmox
