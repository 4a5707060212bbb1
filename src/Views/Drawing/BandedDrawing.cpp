#include "Views/Drawing/BandedDrawing.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace pelmox {
namespace {

// The most spans Qt blends on the painting thread.
constexpr int kInlineSpans = 95;

// Spans a row of a rectangle's fill: one, and one more at each side where antialiased edges may
// fall within a pixel; twice that where the rectangle is turned.
int rectSpansPerRow(const QPainter& painter) {
    const int sides = painter.testRenderHint(QPainter::Antialiasing) ? 3 : 1;
    return painter.deviceTransform().type() > QTransform::TxScale ? 2 * sides : sides;
}

bool onWholePixel(double value) { return std::abs(value - std::round(value)) < 1e-6; }

}  // namespace

int bandRows(int spansPerRow) { return std::max(1, kInlineSpans / std::max(1, spansPerRow)); }

void paintInBands(QPainter& painter, const QRectF& area, int rows, const std::function<void()>& draw) {
    const QTransform world = painter.worldTransform();
    const QRectF device = painter.deviceTransform().mapRect(area);
    if (device.height() <= rows) {
        draw();
        return;
    }
    // Clipped on device rows: the painter without its world transform maps device pixels by
    // the device's scale alone.
    painter.save();
    painter.setWorldTransform(QTransform());
    const QTransform fromDevice = painter.deviceTransform().inverted();
    painter.restore();
    const double left = std::floor(device.left()) - 1, right = std::ceil(device.right()) + 1;
    for (double top = std::floor(device.top()); top < device.bottom(); top += rows) {
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setClipRect(fromDevice.mapRect(QRectF(left, top, right - left, rows)), Qt::IntersectClip);
        painter.setWorldTransform(world);
        draw();
        painter.restore();
    }
}

void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image) {
    paintInBands(painter, target, bandRows(rectSpansPerRow(painter)), [&] { painter.drawImage(target, image); });
}

void drawTiledPixmapInBands(QPainter& painter, const QRectF& area, const QPixmap& tile, const QPointF& origin) {
    paintInBands(painter, area, bandRows(rectSpansPerRow(painter)),
                 [&] { painter.drawTiledPixmap(area, tile, origin); });
}

void fillRectInBands(QPainter& painter, const QRectF& rect, const QColor& color) {
    paintInBands(painter, rect, bandRows(rectSpansPerRow(painter)), [&] { painter.fillRect(rect, color); });
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    const QTransform& toDevice = painter.deviceTransform();
    const QRectF inner = rect.adjusted(radius, radius, -radius, -radius);
    const QRectF outerDevice = toDevice.mapRect(rect), innerDevice = toDevice.mapRect(inner);
    const bool aligned = toDevice.type() <= QTransform::TxScale && inner.width() >= 0 && inner.height() >= 0 &&
                         std::ranges::all_of(std::initializer_list<double>{outerDevice.left(), outerDevice.top(),
                                                                           outerDevice.right(), outerDevice.bottom(),
                                                                           innerDevice.left(), innerDevice.top(),
                                                                           innerDevice.right(), innerDevice.bottom()},
                                             onWholePixel);
    // A corner of R rows holds at most R spans where its arc crosses pixels, R more on its edges
    // and R for the rest; a taller one goes in bands of rows that cross no more.
    const int reach = static_cast<int>(std::ceil(innerDevice.top() - outerDevice.top()));
    const int cornerRows = 3 * reach <= kInlineSpans ? std::max(1, reach) : bandRows(4);
    if (!aligned) {
        paintInBands(painter, rect, cornerRows, [&] { painter.fillPath(path, color); });
        return;
    }
    // Within the corners' reach the edges lie on whole pixels, fully covered as a fill covers them.
    fillRectInBands(painter, QRectF(inner.left(), rect.top(), inner.width(), rect.height()), color);
    fillRectInBands(painter, QRectF(rect.left(), inner.top(), radius, inner.height()), color);
    fillRectInBands(painter, QRectF(inner.right(), inner.top(), radius, inner.height()), color);
    for (const QPointF corner : {rect.topLeft(), QPointF(inner.right(), rect.top()), QPointF(rect.left(), inner.bottom()),
                                 inner.bottomRight()}) {
        const QRectF square(corner, QSizeF(radius, radius));
        painter.save();
        painter.setClipRect(square, Qt::IntersectClip);
        paintInBands(painter, square, cornerRows, [&] { painter.fillPath(path, color); });
        painter.restore();
    }
}

}  // namespace pelmox
