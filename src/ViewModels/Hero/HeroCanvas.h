#pragma once

#include "ViewModels/Hero/HeroFlowchart.h"

namespace pelmox {

// The three pictures the hero can draw.
enum class HeroLayoutKind {
    verticalCompact,  // charger above the Mac, nothing wired
    deviceList,       // the Mac with its devices in a list below it
    flowchart,
};

// The picture for a canvas: the stacked one on a card under 480 points while power comes in
// through the charger and nothing is wired; the list when devices are wired and the flowchart
// is wider than the canvas less 24 (`flowchartOverflows`); otherwise the flowchart.
HeroLayoutKind chooseHeroLayout(const HeroRows& rows, const HeroPowerFlags& power, double width,
                                bool flowchartOverflows);

// One frame of the hero's picture: chooses the layout for the canvas and draws it. The
// geometry is the flowchart's for this width (its `overflows` decides the list); the list and
// the stacked layouts read the rows, power and wattages of the same inputs. Returns the layout
// drawn.
HeroLayoutKind drawHeroCanvas(HeroFrame& frame, const FlowchartFrameInputs& in);

}  // namespace pelmox
