#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Support/QtTestApplication.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

// A tall area under a slanted edge with a notch: antialiased edges on every side.
CanvasPath areaPath() {
    CanvasPath path;
    path.moveTo({3.3, 10.6});
    path.lineTo({30.7, 4.2});
    path.lineTo({44.1, 40.5});
    path.lineTo({58.6, 12.9});
    path.lineTo({58.6, 95.5});
    path.lineTo({3.3, 95.5});
    path.close();
    return path;
}

struct PainterSetup {
    const char* name;
    double ratio;
    QPointF translation;
    QRectF clip;  // empty: none
};

// The image on a striped background after `paint` ran on a painter prepared as `setup` says.
template <typename Paint>
QImage painted(const PainterSetup& setup, Paint&& paint) {
    QImage image(static_cast<int>(80 * setup.ratio), static_cast<int>(110 * setup.ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(setup.ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int y = 0; y < 110; y += 10) painter.fillRect(QRectF(0, y, 80, 5), QColor(40, 90, 200));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(setup.translation);
    if (!setup.clip.isEmpty()) painter.setClipRect(setup.clip);
    paint(painter);
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
            }
        }
    }
    return largest;
}

// Tall translucent fills take the canvas's own layer instead of Qt's threaded blend: they must
// land on the same pixels as Qt's direct fill, whatever the scale, offset and clip.
TEST(QPainterCanvasTest, TranslucentFillsMatchQtsDirectFill) {
    test::qtApplication();
    const Color red = Color::fixed("red", RGBAColor{0.9, 0.2, 0.1, 1});
    const PainterSetup setups[] = {
        {"plain", 1, {}, {}},
        {"twice as dense", 2, {}, {}},
        {"one and a half", 1.5, {}, {}},
        {"offset", 2, {7.25, 3.5}, {}},
        {"clipped", 2, {4, 2}, {10.5, 20, 30, 50}},
    };
    for (const auto& setup : setups) {
        for (const double opacity : {0.15, 0.6, 1.0}) {
            SCOPED_TRACE(testing::Message() << setup.name << " at " << opacity);
            const QImage expected = painted(setup, [&](QPainter& painter) {
                painter.fillPath(toQPainterPath(areaPath()), resolvedColor(red, Appearance::light, opacity));
            });
            const QImage actual = painted(setup, [&](QPainter& painter) {
                QPainterCanvas(painter, Appearance::light).fillPath(areaPath(), red, opacity);
            });
            EXPECT_LE(largestChannelDifference(expected, actual), 2);
            const QPoint inside(static_cast<int>(25 * setup.ratio), static_cast<int>(60 * setup.ratio));
            EXPECT_NE(actual.pixel(inside), painted(setup, [](QPainter&) {}).pixel(inside))
                << "the fill reached the image";
        }
    }
}

}  // namespace
}  // namespace pelmox
