#pragma once

#include <optional>
#include <vector>

#include <QPen>
#include <QPointF>
#include <QRect>

class QPainter;

namespace pelmox {

class CanvasPath;
class ColumnRaster;

// The vertices of a subpath, curves flattened, and whether it was closed.
struct FlatSubpath {
    std::vector<QPointF> points;
    bool closed = false;
};
// Every subpath of `path` with its cubics flattened to within `tolerance` of the curve.
std::vector<FlatSubpath> flattenedSubpaths(const CanvasPath& path, double tolerance);

// Whether `painter` can take shapes rasterised by ColumnRaster: antialiased, plain source-over
// blending, a transform that only scales evenly and moves.
bool paintsByColumns(const QPainter& painter);
// The device pixels of `deviceArea` the painter can show (empty when none), or nothing when
// they are too many for a scratch raster.
std::optional<QRect> columnRasterBounds(const QPainter& painter, QRectF deviceArea);
// One rasteriser per thread, reused between shapes.
ColumnRaster& sharedColumnRaster();

// Qt strokes a long path by building the outline of all its segments and joins and filling that,
// which costs several microseconds a vertex: a chart line of a few thousand samples would take
// tens of milliseconds a paint. Drawn instead as separate quadrilaterals, one a segment, that meet
// on the miter line at gentle turns and end flat with the miter (or bevel) as its own polygon at
// sharp ones, all rasterised together column by column (ColumnRaster): the same shape, each pixel
// blended once. Curves are flattened to within a quarter of a device pixel first.
//
// Only for a solid pen with miter joins bevelled beyond the limit (Qt::SvgMiterJoin) and flat or
// square caps, on a painter paintsByColumns accepts, and a path of many segments without closed
// subpaths. Returns false, having drawn nothing, for any other path or pen.
bool strokeAsSegments(QPainter& painter, const CanvasPath& path, const QPen& pen);

}  // namespace pelmox
