#pragma once

#include <functional>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace pelmox {

// Qt's raster engine hands every blend of 96 spans or more to its thread pool and waits for it;
// a span is a run of pixels in one row, so a tall fill is many of them. On a busy machine the
// hand-offs and wake-ups cost the painting thread more than the pixels. These draw the same
// pixels in horizontal bands of fewer spans, each clipped to its rows, which the painting thread
// blends itself.

// Device rows per band for a shape of about `spansPerRow` spans in each row.
int bandRows(int spansPerRow);

// Calls `draw` once per band of `rows` device rows covering `area` (painter coordinates), with
// the painter clipped to the band. The bands are device rows over the area's bounding box on the
// device, so the painter may move, scale or turn.
void paintInBands(QPainter& painter, const QRectF& area, int rows, const std::function<void()>& draw);

// painter.drawImage(target, image), for an image scaled or turned onto the device.
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image);

// painter.drawTiledPixmap(area, tile, origin).
void drawTiledPixmapInBands(QPainter& painter, const QRectF& area, const QPixmap& tile, const QPointF& origin);

// painter.fillRect(rect, color).
void fillRectInBands(QPainter& painter, const QRectF& rect, const QColor& color);

// An antialiased rounded rectangle of `radius` on whole device pixels, filled as its middle's
// rectangles and its four corners: the same pixels as filling its path.
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

}  // namespace pelmox
