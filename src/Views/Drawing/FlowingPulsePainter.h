#pragma once

#include <vector>

#include <QColor>
#include <QLinearGradient>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/FlowingPulse.h"

class QPainter;

namespace pelmox {

// The gradient one stroke of a pulse is painted with: `stops` over the pulse's span in `base`,
// transparent beyond it.
QLinearGradient flowingPulseGradient(const PulseStroke& stroke, const PulseGradient& stops, const QColor& base);

// Draws one frame of a flowing pulse along `segments`: each segment the pulse meets is stroked
// twice with a gradient over the pulse's span, a wide faint bloom and a narrow bright core.
void strokeFlowingPulse(QPainter& painter, const std::vector<PulseSegment>& segments,
                        const Color& color, Appearance appearance, double time, bool reversed,
                        bool reduceMotion, const FlowingPulseStyle& style);

}  // namespace pelmox
