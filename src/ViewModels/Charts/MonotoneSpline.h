#pragma once

#include <span>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

// A smooth path through chart points by monotone cubic interpolation (Fritsch–Carlson): it
// passes through every point, is flat where the data turn or stay level, and a segment between
// two rising (or falling) points keeps rising (or falling). Points are expected in ascending x.
namespace MonotoneSpline {

// One move, then a line (two points) or one cubic piece per segment; empty without points.
CanvasPath path(std::span<const CanvasPoint> points);
// The same path's elements appended to `path`.
void appendPath(CanvasPath& path, std::span<const CanvasPoint> points);

}  // namespace MonotoneSpline
}  // namespace pelmox
