#pragma once

#include <QPen>

class QPainter;

namespace pelmox {

class CanvasPath;

// Qt strokes a long path by building the outline of all its segments and joins and filling that,
// which costs several microseconds a vertex: a chart line of a few thousand samples would take
// tens of milliseconds a paint. Drawn instead as separate flat-ended segments through Qt's line
// rasterizer, each reaching past its joints as far as the miter between it and its neighbour
// extends (none where the miter limit bevels the joint), and a little further so that no seam
// shows: the same shape, many times faster. Curves are flattened to within a quarter of a
// device pixel first.
//
// Only for an opaque, solid pen with miter joins bevelled beyond the limit (Qt::SvgMiterJoin), flat
// or square caps on a painter at full
// opacity (the overlaps at the joints must not show), and a path of many segments without
// closed subpaths. Returns false, having drawn nothing, for any other path or pen.
bool strokeAsSegments(QPainter& painter, const CanvasPath& path, const QPen& pen);

}  // namespace pelmox
