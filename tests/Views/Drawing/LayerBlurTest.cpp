#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Support/QtTestApplication.h"
#include "Views/Drawing/LayerBlur.h"

namespace pelmox {
namespace {

double alphaSum(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += image.pixelColor(x, y).alphaF();
    return sum;
}

// A point blurs into a bump that is centred on it, symmetric, keeps its ink and stays valid
// premultiplied colour; a flat image stays flat. Odd, unequal sides catch a wrong transpose.
TEST(LayerBlurTest, APointSpreadsSymmetricallyAndKeepsItsInk) {
    QImage image(41, 23, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRect dot(18, 9, 5, 5);
    QPainter(&image).fillRect(dot, QColor(255, 128, 0));
    const double ink = alphaSum(image);
    blurImage(image, 2);
    EXPECT_NEAR(alphaSum(image), ink, ink * 0.02);
    const QPoint centre = dot.center();
    const int peak = image.pixelColor(centre).alpha();
    EXPECT_LT(peak, 255);
    for (int d = 1; d <= 6; ++d) {
        SCOPED_TRACE(d);
        const int left = image.pixelColor(centre.x() - d, centre.y()).alpha();
        EXPECT_EQ(left, image.pixelColor(centre.x() + d, centre.y()).alpha());
        EXPECT_EQ(image.pixelColor(centre.x(), centre.y() - d).alpha(),
                  image.pixelColor(centre.x(), centre.y() + d).alpha());
        EXPECT_LE(left, peak);
    }
    EXPECT_GT(image.pixelColor(centre.x() + 5, centre.y()).alpha(), 0) << "spread sideways";
    EXPECT_GT(image.pixelColor(centre.x(), centre.y() + 5).alpha(), 0) << "spread downwards";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            ASSERT_LE(qRed(pixel), qAlpha(pixel)) << x << "," << y;
        }
    }

    QImage flat(17, 30, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(40, 80, 120, 200));
    const QImage before = flat.copy();
    blurImage(flat, 3);
    EXPECT_EQ(flat, before);
}

// A wide blur is drawn from a coarser layer and lands where the shape is.
TEST(LayerBlurTest, BlurredLayersLandOnTheirShape) {
    test::qtApplication();
    for (double radius : {1.5, 6.0}) {
        SCOPED_TRACE(radius);
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRectF shape(30, 10, 40, 30);  // centred on the device pixel (100, 50)
        paintBlurredLayer(painter, shape, radius,
                          [&](QPainter& layer) { layer.fillRect(shape, Qt::black); });
        painter.end();
        EXPECT_GT(image.pixelColor(100, 50).alpha(), 200) << "the middle of the shape";
        EXPECT_NEAR(image.pixelColor(61, 50).alpha(), image.pixelColor(138, 50).alpha(), 12)
            << "its sides alike";
        EXPECT_EQ(image.pixelColor(199, 99).alpha(), 0) << "far away";
    }
}

}  // namespace
}  // namespace pelmox
