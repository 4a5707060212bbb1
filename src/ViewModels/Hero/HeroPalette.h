#pragma once

#include "Models/Power/PowerPhase.h"
#include "Platform/Values/Color.h"

namespace pelmox {

// The hero's own colours, each a token with its light and dark value, so the picture follows
// the appearance it is drawn in with no other trigger. The colour-blind setting does not enter.
namespace HeroPalette {

const Color& textPrimary();
const Color& textSecondary();
const Color& textTertiary();
const Color& shapeFill();
// Outlines of the Mac body, monitors and docks.
const Color& shapeStroke();
// The power adapter's outline.
const Color& subtleStroke();
// Cables to network devices; other device cables use cableColor.
const Color& networkCableColor();
const Color& cableColor();
// The colour of incoming power: beige while the battery is held (on hold or at the charge
// limit), electric blue otherwise.
const Color& powerPillColor(PowerPhase phase);
// powerPillColor at 0.55 (dark) or 0.7 (light).
const Color& powerInCableColor(PowerPhase phase);

// White at `darkOpacity` in the dark appearance, black at `lightOpacity` in the light one: the
// rule of every hero stroke.
Color stroke(double darkOpacity, double lightOpacity);
// A colour with its own opacity multiplied by `opacity` in both appearances.
Color faded(const Color& color, double opacity);
// The same with one opacity for each appearance.
Color faded(const Color& color, double lightOpacity, double darkOpacity);
// A light and a dark colour joined into one token.
Color byAppearance(const char* name, RGBAColor light, RGBAColor dark);

// The machined look of the pills and gauges inside the Mac.
const Color& instrumentCasing();
const Color& instrumentHighlight();
const Color& instrumentShadow();
const Color& instrumentHairline();

// A device's battery level, percent: beige at 100 and above, green from 60, yellow from 25,
// red below.
const Color& batteryColor(int level);

// The Mac's own battery: orange while it gives out more than 0.5 W or drains or supplements,
// blue when full, beige when held, yellow in thermal hold, otherwise blue above 20 % and red
// at 20 % and below.
const Color& macBatteryColor(double batteryWatts, PowerPhase phase, double batteryPercent);

}  // namespace HeroPalette
}  // namespace pelmox
