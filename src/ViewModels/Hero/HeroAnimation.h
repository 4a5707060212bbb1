#pragma once

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// When the hero animates anything at all. Its picture is costly, so it is drawn only when
// something it shows changed; the moving pulses run on a cheap layer of their own.
namespace DashboardAnimationPolicy {

// The frame overlaps the viewport (placed at the origin) with a positive area; never for an
// empty frame or viewport, nor for a frame that only touches the viewport's edge.
bool isInViewport(CanvasRect frame, CanvasSize viewport);
// The pulses and glows move: the dashboard is active, the hero visible, motion allowed.
bool runsEffects(bool active, bool inViewport, bool reduceMotion);
// The base picture redraws on its timer: only during a transition, and only when effects run.
bool runsBase(bool active, bool inViewport, bool reduceMotion, bool transitioning);

}  // namespace DashboardAnimationPolicy

// Quadratic ease in and out of t clamped to 0 … 1: 2t² below one half, 1 − (2 − 2t)²/2 above.
double easeInOut(double t);

// Opacities of the charger's body and of its cable (the drawing multiplies the cable's into
// the body's), each 0 … 1.
struct AdapterPaintPhase {
    double adapter = 1;
    double cable = 1;

    bool operator==(const AdapterPaintPhase&) const = default;
};

// The charger's fade when it is plugged in or removed: the body fades in over 0.24 s, then its
// cable over 0.36 s; leaving, the cable goes first. Times are seconds since the reference date.
class AdapterTransition {
  public:
    static constexpr double settledStart = -1'000'000'000;  // far past: no fade running
    static constexpr double duration = 0.6;

    // The first showing: the charger as it is, without a fade.
    void appear(bool visible);
    // A change of the charger's visibility starts a fade at `now`, from the start whatever the
    // last fade had reached; true when it did.
    bool follow(bool visible, double now);

    bool target() const { return target_; }  // the charger is to be shown
    double start() const { return start_; }

    // Settled 0.6 s after the start and at once under reduce motion.
    AdapterPaintPhase computeAdapterPaintPhase(double now, bool reduceMotion) const;

  private:
    bool target_ = true;
    double start_ = settledStart;
};

}  // namespace pelmox
