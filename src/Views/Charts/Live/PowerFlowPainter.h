#pragma once

#include <variant>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "Views/Drawing/CanvasLabelCache.h"

class QPainter;

namespace pelmox {

// Paints one frame of the power-flow diagram: each element of `scene` in order, texts through
// `textCache` (laid out once per text, size, weight, colour, multiplier and appearance, then
// drawn from the cache), pulses through the flowing pulse at `time`. `textMultiplier` scales
// every text. The painter's state is kept.
// `part` paints only the boxes and links (what stays still between readings while nothing
// moves) or only the texts and pulses drawn over them.
enum class PowerFlowPart { all, shapes, overlay };
void paintPowerFlowScene(QPainter& painter, const PowerFlowScene& scene, CanvasLabelCache& textCache,
                         Appearance appearance, double textMultiplier, double time,
                         PowerFlowPart part = PowerFlowPart::all);

// The boxes and links of `scene`, in painting order: what the shapes part paints.
using PowerFlowShape = std::variant<PowerFlowScene::Box, PowerFlowScene::Line>;
std::vector<PowerFlowShape> powerFlowShapes(const PowerFlowScene& scene);

}  // namespace pelmox
