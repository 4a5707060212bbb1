#pragma once

#include <optional>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// The hero's small view-state pieces that react to the pointer and to layout transitions.

// The stored pointer location after an event: cleared when the pointer leaves (no location);
// a new location replaces the stored one only when there is none yet or it moved 4 points or
// more in x or in y, so small movements do not redraw the canvas.
std::optional<CanvasPoint> updatedHover(std::optional<CanvasPoint> stored, std::optional<CanvasPoint> incoming);

// The window after a layout transition during which the hero's base picture keeps redrawing:
// 0.75 s, opened only while the dashboard is active, the hero is in the viewport and motion
// is not reduced. Opening closes any window still open first. Times are seconds.
class TransitionWindow {
  public:
    static constexpr double duration = 0.75;

    void open(bool dashboardActive, bool inViewport, bool reduceMotion, double now);
    bool running(double now) const { return until_ && now < *until_; }

  private:
    std::optional<double> until_;
};

}  // namespace pelmox
