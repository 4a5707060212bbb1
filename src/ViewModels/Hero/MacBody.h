#pragma once

#include <string_view>
#include <vector>

#include "Models/Devices/MacModel.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Hero/HeroCanvasText.h"

namespace pelmox {

// The Mac at the centre of the hero's picture: a rounded slab with a drop shadow, a diagonal grey
// gradient, a hairline outline, a highlight along its top and, on the laptops, a hinge line.
void drawMacBody(Canvas& canvas, MacModel model, CanvasRect body);

// The raised slab of the Mac, a monitor and a dock: a drop shadow 3 points right and down, a
// diagonal grey gradient, a 1.5-point outline and a highlight along the top that stops
// `highlightInset` short of each end.
void drawRaisedSlab(Canvas& canvas, CanvasRect rect, double radius, double highlightInset);

// The slots and labels of the ports in use along the body's left and right edges: a port is
// drawn only when its height (body top + height × its position) is one of `activeYs` exactly;
// the callers compute those heights with the same formula.
void drawMacPorts(HeroCanvasText& text, const PortLayout& layout, CanvasRect body, const std::vector<double>& activeYs);

// One port socket filling `rect` (also the ports of a drawn monitor or dock).
void drawPortSlot(Canvas& canvas, CanvasRect rect);

// The label of a port kind ("MagSafe", "USB-C", "Eth", ...).
std::string_view portKindLabel(PortSpec::Kind kind);

// Two hairline strips inside an instrument body of corner radius `cr` (a highlight along its top,
// a shadow along its bottom), stopping where the corners begin.
void drawInnerBevel(Canvas& canvas, CanvasRect rect, double cr);

}  // namespace pelmox
