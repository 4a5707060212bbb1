/*
 * Compares the banded drawing functions with Qt's own single draw calls, pixel for pixel. Both
 * variants of a case are painted by paintOnGround() on the same striped ground, one through Qt
 * directly and one through the banded function, and the two images must be equal. Rounded
 * rectangles, a stretched image under several transforms, and tiles with a rectangle on top are
 * repeated at four pixel ratios. There is no tolerance, so a seam between bands that differs in
 * one pixel fails the test.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Support/QtTestApplication.h"
#include "Views/Drawing/BandedDrawing.h"

namespace pelmox {
namespace {

// A picture of `size` points at `ratio` over a patterned ground, so that a pixel blended twice
// or not at all shows.
QImage paintOnGround(QSize size, double ratio, const std::function<void(QPainter&)>& draw) {
    // The image is sized in pixels and drawn on in points: 140 × 260 points at 1.5 become 210 ×
    // 390 pixels, and the device pixel ratio set below makes the painter scale by itself.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Stripes 3 points wide every 7 points, themselves translucent, leave both painted and empty
    // ground under the shape.
    for (int x = 0; x < size.width(); x += 7) painter.fillRect(QRectF(x, 0, 3, size.height()), QColor(90, 30, 160, 120));
    // Turned on after the stripes, so smoothing applies to what `draw` paints and not to the
    // ground.
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// Drawn in bands, the shapes and pictures are the pixels Qt draws at once: at whole and
// fractional pixel ratios, opaque and translucent, on whole pixels and off them, and with the
// painter moved, scaled and turned.
TEST(BandedDrawingTest, BandsDrawThePixelsOfOneDraw) {
    test::qtApplication();
    const QSize size(140, 260);
    QImage layer(53, 97, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The painter has its own block so that it has finished with `layer` before the image is
        // drawn or copied below.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 120, 20, 180));
        painter.drawEllipse(QRectF(3, 4, 45, 88));
    }
    struct Shape {
        const char* name;
        QRectF rect;
        double radius;
        QColor color;
    };
    // The last shape is 16 wide with a radius of 10, more than the half side of 8, so
    // fillRoundedRect() has to limit its corners just as addRoundedRect() does.
    const Shape shapes[] = {{"opaque, whole points", QRectF(10, 8, 120, 240), 12, QColor(21, 26, 36)},
                            {"translucent, whole points", QRectF(4, 20, 100, 230), 6, QColor(40, 200, 90, 70)},
                            {"opaque, off the pixels", QRectF(10.3, 7.6, 119.5, 241.1), 12, QColor(230, 232, 240)},
                            {"radius past half the side", QRectF(30, 30, 16, 200), 10, QColor(250, 10, 10, 200)}};
    // At 1.5 even whole points can fall between pixels: the tiled area's left edge at 3 lands on
    // pixel 4.5.
    for (const double ratio : {1.0, 1.5, 2.0, 3.0}) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(ratio));
            QPainterPath path;
            path.addRoundedRect(shape.rect, shape.radius, shape.radius);
            const QImage direct = paintOnGround(size, ratio, [&](QPainter& p) { p.fillPath(path, shape.color); });
            const QImage banded = paintOnGround(
                size, ratio, [&](QPainter& p) { fillRoundedRect(p, shape.rect, shape.radius, shape.color); });
            EXPECT_EQ(banded, direct);
        }
        // The translation moves the target's left edge from 5.5 to 8.75, off the pixels at ratio
        // 1. The last transform turns the target by 23 degrees about the origin and then moves it
        // to (70, 40), so its edges run across the bands at a slant.
        const auto transforms = {QTransform::fromTranslate(3.25, 11), QTransform::fromScale(1.7, 2.3),
                                 QTransform().translate(70, 40).rotate(23)};
        for (const QTransform& transform : transforms) {
            SCOPED_TRACE("image at " + std::to_string(ratio) + ", transform type " + std::to_string(transform.type()));
            const QRectF target(5.5, 2.25, 60, 100);
            const auto draw = [&](bool banded) {
                return paintOnGround(size, ratio, [&](QPainter& p) {
                    // Smooth scaling mixes neighbouring source pixels, so a band that sampled its
                    // part of the layer on its own would differ along its edges.
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.setTransform(transform);
                    if (banded) {
                        drawImageInBands(p, target, layer);
                    } else {
                        p.drawImage(target, layer);
                    }
                });
            };
            EXPECT_EQ(draw(true), draw(false));
        }
        SCOPED_TRACE("tiles and rectangles at " + std::to_string(ratio));
        // A 24 × 31 tile repeats more than five times across the 130 × 250 area and more than
        // eight times down it, and the offset (5, 9) starts the pattern inside a tile.
        QPixmap tile = QPixmap::fromImage(layer.copy(0, 0, 24, 31));
        const QRectF area(3, 2.5, 130, 250);
        const auto paintTiled = [&](bool banded) {
            return paintOnGround(size, ratio, [&](QPainter& p) {
                if (banded) {
                    drawTiledPixmapInBands(p, area, tile, QPointF(5, 9));
                    // Translucent and drawn over the tiles, so a row filled twice or left out
                    // changes the colour.
                    fillRectInBands(p, area.adjusted(10, 10, -10, -10), QColor(0, 0, 255, 90));
                } else {
                    p.drawTiledPixmap(area, tile, QPointF(5, 9));
                    p.fillRect(area.adjusted(10, 10, -10, -10), QColor(0, 0, 255, 90));
                }
            });
        };
        EXPECT_EQ(paintTiled(true), paintTiled(false));
    }
}

}  // namespace
}  // namespace pelmox
