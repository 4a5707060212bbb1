/*
 * Decides when the hero may move and times the charger's fade. The policy functions are plain
 * tests on their arguments; AdapterTransition keeps just a target and a start time, and works out
 * the opacities from the time it is asked for.
 */
#include "ViewModels/Hero/HeroAnimation.h"

#include <algorithm>

namespace pelmox {

namespace DashboardAnimationPolicy {

bool isInViewport(CanvasRect frame, CanvasSize viewport) {
    // Written as negations so that a size that is not a number is rejected too.
    if (!(frame.width > 0) || !(frame.height > 0)) return false;
    if (!(viewport.width > 0) || !(viewport.height > 0)) return false;
    const double left = std::max(frame.x, 0.0);
    const double top = std::max(frame.y, 0.0);
    const double right = std::min(frame.x + frame.width, viewport.width);
    const double bottom = std::min(frame.y + frame.height, viewport.height);
    return right - left > 0 && bottom - top > 0;
}

bool runsEffects(bool active, bool inViewport, bool reduceMotion) { return active && inViewport && !reduceMotion; }

bool runsBase(bool active, bool inViewport, bool reduceMotion, bool transitioning) {
    return transitioning && runsEffects(active, inViewport, reduceMotion);
}

}  // namespace DashboardAnimationPolicy

double easeInOut(double t) {
    if (!(t > 0)) return 0;  // also not a number
    if (t >= 1) return 1;
    if (t < 0.5) return 2 * t * t;
    return 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
}

void AdapterTransition::appear(bool visible) {
    target_ = visible;
    start_ = settledStart;
}

bool AdapterTransition::follow(bool visible, double now) {
    // Repeating the current state leaves a running fade alone, so this can be called on every
    // update.
    if (visible == target_) return false;
    target_ = visible;
    start_ = now;
    return true;
}

AdapterPaintPhase AdapterTransition::computeAdapterPaintPhase(double now, bool reduceMotion) const {
    const double elapsed = now - start_;
    if (!(elapsed < duration) || reduceMotion) return target_ ? AdapterPaintPhase{1, 1} : AdapterPaintPhase{0, 0};
    // A time before the start counts as the start.
    const double e = std::max(elapsed, 0.0);
    // Coming in, 0.12 s gives the body 0.5 and the cable 0; at 0.42 s the body is at 1 and the
    // cable at 0.5.
    if (target_) return {easeInOut(e / 0.24), easeInOut((e - 0.24) / 0.36)};
    return {1 - easeInOut((e - 0.36) / 0.24), 1 - easeInOut(e / 0.36)};
}

}  // namespace pelmox
