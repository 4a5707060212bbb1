#pragma once

#include <optional>

#include "Models/Power/PowerState.h"
#include "ViewModels/Hero/HeroAnimation.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroCanvas.h"
#include "ViewModels/Hero/HeroFlowchart.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// How far the Mac has slid right to make room for the charger: 0 … 1, eased over 0.6 s after a
// change of the charger, at once under reduce motion.
double adapterSlide(const AdapterTransition& transition, double now, bool reduceMotion);

// What one base pass of the hero draws from.
struct HeroPictureInputs {
    const HeroRows& rows;
    CanvasSize size;
    double dx = 0;  // sideways shift of the drawing
    HeroPowerFlags power;
    const FlowchartGeometry& geometry;  // for this width
    const std::optional<PowerState>& state;
    const AdapterTransition& adapter;
    double t = 0;  // frame time, seconds since the reference date
    HeroConstants constants = {};
};

// The whole hero picture for one base pass, from the reading and the charger's transition, in
// the layout the card's width and devices ask for (drawHeroCanvas). Moving pieces go to the
// frame's pulse store. Returns the layout drawn.
HeroLayoutKind drawHeroPicture(HeroFrame& frame, const HeroPictureInputs& in);

}  // namespace pelmox
