/*
 * Filters pointer moves by distance and sets when the redraw window ends.
 */
#include "ViewModels/Hero/HeroPointer.h"

#include <cmath>

namespace pelmox {

std::optional<CanvasPoint> updatedHover(std::optional<CanvasPoint> stored, std::optional<CanvasPoint> incoming) {
    constexpr double threshold = 4;
    if (!incoming) return std::nullopt;
    if (!stored) return incoming;
    // Each axis is tested alone: from (10, 10) a move to (13, 13) is ignored. Slow drift still
    // adds up, because the stored point stays put until it is replaced.
    const bool moved = std::abs(incoming->x - stored->x) >= threshold || std::abs(incoming->y - stored->y) >= threshold;
    return moved ? incoming : stored;
}

void TransitionWindow::open(bool dashboardActive, bool inViewport, bool reduceMotion, double now) {
    until_.reset();
    if (dashboardActive && inViewport && !reduceMotion) until_ = now + duration;
}

}  // namespace pelmox
