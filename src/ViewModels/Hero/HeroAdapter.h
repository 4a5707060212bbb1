#pragma once

#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The charger that feeds the Mac: a box w × h centred on (cx, cy), always in its powered look,
// tinted, outlined and labelled "Adapter" in the power-pill colour. Its outline breathes with a
// halo through a recorded effect; under reduce motion it is stroked once, still, at 0.45.
// `opacity` multiplies every paint, the recorded glow's too: the flowchart fades the charger in
// and out with it. The label grows with boxes wider than 72 points and is not clipped to the box.
void drawAdapter(HeroFrame& frame, double cx, double cy, double w, double h, double opacity = 1);

// The label's point size before the text scale: 12 up to 72 points wide, then growing with w.
double adapterLabelSize(double w);

}  // namespace pelmox
