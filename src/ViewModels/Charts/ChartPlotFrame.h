#pragma once

#include <optional>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// What the component power and power flow plots paint around their series: a tinted background,
// a light grid and short ticks along the bottom edge, in the canvas's appearance.
namespace ChartPlotFrame {

// Axis texts: black at 0.6 in light, white at 0.55 in dark appearance.
const Color& axisColor();

// Background over the whole canvas, horizontal grid lines at the top, the middle and the bottom
// of the plot (`plotHeight` may leave a strip under the plot) and five vertical grid lines at
// quarters of the width over the full height; with `zeroY`, a zero line across at that height
// over them (secondary at 0.25, half a point wide), kept with them.
void drawBackdrop(Canvas& canvas, CanvasSize size, double plotHeight, std::optional<double> zeroY = std::nullopt);

// Five ticks 4 points high at quarters of the width, rising from the bottom edge.
void drawBottomTicks(Canvas& canvas, CanvasSize size);

}  // namespace ChartPlotFrame
}  // namespace pelmox
