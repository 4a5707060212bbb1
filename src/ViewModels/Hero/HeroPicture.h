#pragma once

#include <functional>
#include <optional>

#include "Models/Power/PowerState.h"
#include "ViewModels/Hero/HeroAnimation.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroFlowchart.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// The three pictures of the hero.
enum class HeroLayout { verticalCompact, deviceList, flowchart };

// The vertical compact picture for a narrow card (under 480 points) with nothing wired and the
// charger beside the Mac; the device list when devices are wired and the flowchart does not fit;
// else the flowchart.
HeroLayout chooseHeroLayout(const HeroRows& rows, const HeroPowerFlags& power, double width, bool overflows);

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

// Draws the device-list picture; empty while that picture is not built, and the flowchart
// stands in for it.
using HeroDeviceListLayout = std::function<void(HeroFrame&, const FlowchartFrameInputs&)>;

// The whole hero picture for one base pass, in the layout the card's width and devices ask for.
// Moving pieces go to the frame's pulse store. Returns the layout drawn.
HeroLayout drawHeroPicture(HeroFrame& frame, const HeroPictureInputs& in, const HeroDeviceListLayout& deviceList = {});

}  // namespace pelmox
