#pragma once

#include "Platform/Values/Color.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "Views/Drawing/CanvasLabelCache.h"

class QPainter;

namespace pelmox {

// Paints one frame of the power-flow diagram: each element of `scene` in order, texts through
// `textCache` (laid out once per text, size, weight, colour, multiplier and appearance, then
// drawn from the cache), pulses through the flowing pulse at `time`. `textMultiplier` scales
// every text. The painter's state is kept.
void paintPowerFlowScene(QPainter& painter, const PowerFlowScene& scene, CanvasLabelCache& textCache,
                         Appearance appearance, double textMultiplier, double time);

}  // namespace pelmox
