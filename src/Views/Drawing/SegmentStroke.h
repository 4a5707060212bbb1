#pragma once

#include <optional>
#include <vector>

#include <QPen>
#include <QPointF>
#include <QRect>
#include <QTransform>

class QPainter;

namespace pelmox {

class CanvasPath;
class ColumnRaster;

// The vertices of a path's subpaths, curves flattened, in one list: a chart's line of many short
// runs would otherwise cost an allocation a run.
struct FlatPath {
    // The points first … first + count − 1, and whether the subpath was closed.
    struct Subpath {
        std::size_t first = 0;
        std::size_t count = 0;
        bool closed = false;
    };
    std::vector<QPointF> points;
    std::vector<Subpath> subpaths;

    QPointF* begin(const Subpath& subpath) { return points.data() + subpath.first; }
    QPointF* end(const Subpath& subpath) { return begin(subpath) + subpath.count; }
};
// Every subpath of `path` with its cubics flattened to within `tolerance` of the curve, appended
// to `flat`: many paths (a band's pieces) in one list.
void appendFlattened(FlatPath& flat, const CanvasPath& path, double tolerance);
// `point` mapped by `device`, a transform that only scales and moves (as paintsByColumns asks):
// the same as QTransform::map, without its call.
inline QPointF mappedByScale(const QTransform& device, QPointF point) {
    return {device.m11() * point.x() + device.dx(), device.m22() * point.y() + device.dy()};
}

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
