#pragma once

#include <span>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

// A smooth path through chart points whose every cubic piece keeps both control points at the
// x midway between its ends, the first at the start's height and the second at the end's. Each
// piece is an S between two levels, so the curve never leaves the band between neighbouring
// points vertically. Unlike MonotoneSpline it looks at two points at a time, which makes it
// cheap for long series. Points are expected in ascending x.
namespace MidpointCurve {

// Empty with fewer than two points; one move and a straight line with two; else one move and
// one cubic piece per following point.
CanvasPath path(std::span<const CanvasPoint> points);

}  // namespace MidpointCurve
}  // namespace pelmox
