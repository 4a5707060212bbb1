#pragma once

#include <array>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

class QPainter;

namespace pelmox {

// An antialiased rasteriser of polygons in device pixels that works column by column: each
// edge adds its signed area to the cells of the columns it crosses, and a column's coverage is
// the running sum of its cells from its topmost touched cell to its lowest. Its cost is the
// pixels the shapes touch, not their bounding box, and every pixel is blended once however many
// edges cross it, so the history charts' long lines and bands (thousands of short segments
// piled into a few hundred columns) cost about their own area. Coverage is exact area coverage
// under the non-zero rule, up to polygons of one winding overlapping (their coverage adds and is
// capped at full).
class ColumnRaster {
  public:
    // Starts a shape within `bounds` (device pixels); nothing outside is drawn.
    void begin(QRect bounds);
    // A closed polygon of device points.
    void addPolygon(const std::vector<QPointF>& points);
    void addPolygon(const QPointF* points, std::size_t count);
    // One directed edge of closed polygons whose other edges are added too, in any order: the
    // coverage is the sum of all edges' shares, so an edge added once each way adds nothing.
    void addEdge(QPointF from, QPointF to);
    // Blends what was added in `color` (its alpha included) through `painter`, whose transform
    // must map device pixels one to one or by a scale; clears the shape.
    void paint(QPainter& painter, const QColor& color);

  private:
    void addSpan(double s0, double a0, double s1, double a1);
    void addToColumn(int column, float d, double lo, double hi);
    const QRgb* pixelsFor(const QColor& color);

    // A colour's premultiplied pixel at each coverage step of paint().
    struct PixelTable {
        bool used = false;
        QRgba64 color{};
        std::array<QRgb, 1025> pixels{};
    };

    QRect bounds_;
    // The bounds' corner, width and height, as the edges are reckoned.
    QPointF origin_;
    double width_ = 0;
    double bottom_ = 0;
    int rows_ = 0;  // cells per column: the bounds' height and one past it
    std::vector<float> cells_;   // column-major, zero outside a shape's columns
    std::vector<int> firstRow_;  // per column: the topmost touched cell, or rows_ when none
    std::vector<int> lastRow_;   // per column: the lowest touched cell
    std::vector<std::pair<int, int>> tileRows_;  // paint(): each tile's shown rows, top and bottom
    QImage layer_;
    std::array<PixelTable, 8> pixelTables_;
    std::size_t nextTable_ = 0;
};

}  // namespace pelmox
