#pragma once

#include <cstdint>
#include <optional>

#include "ViewModels/Hero/HeroAnimation.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// What one flowchart frame of the hero draws from.
struct FlowchartFrameInputs {
    const HeroRows& rows;
    CanvasSize size;
    double dx = 0;  // sideways shift of the whole drawing
    HeroPowerFlags power;
    const FlowchartGeometry& geometry;                        // for this width
    std::optional<double> adapterActual = std::nullopt;       // W coming in
    std::optional<std::int64_t> adapterWatts = std::nullopt;  // the charger's rating
    double sysW = 0;
    double battW = 0;        // positive while charging
    double slide = 1;        // the charger's eased presence: the Mac stands right of it at 1
    AdapterPaintPhase fade = {};  // the charger's body and cable opacities
    HeroConstants constants = {};
};

// The flowchart: the charger and its cable with its wattage, the Mac with its internals, its
// ports in use and their dots, then the monitors, docks and every device row with its cable,
// icon and label. Devices below a display are spread around their hub when any row hangs below
// a display. Moving pieces are recorded in the frame's pulse store.
void drawFlowchart(HeroFrame& frame, const FlowchartFrameInputs& in);

}  // namespace pelmox
