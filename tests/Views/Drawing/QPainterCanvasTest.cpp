#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Support/ImageColors.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Charts/ChartRuns.h"
#include "ViewModels/Drawing/CanvasPath.h"
#include "Views/Drawing/SegmentStroke.h"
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

using test::largestChannelDifference;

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

// A canvas that keeps its translucent shapes lays a kept one again with another opacity: the
// same pixels as a canvas drawing it afresh, for fills and strokes, frame after frame, at any
// scale, offset and clip; a changed shape is drawn anew.
TEST(QPainterCanvasTest, KeptTranslucentShapesShowWhatDrawingThemAfreshShows) {
    test::qtApplication();
    const Color red = Color::fixed("red", RGBAColor{0.9, 0.2, 0.1, 1});
    const PainterSetup setups[] = {
        {"plain", 1, {}, {}},
        {"twice as dense", 2, {}, {}},
        {"offset and clipped", 2, {4, 2}, {10.5, 20, 30, 50}},
    };
    CanvasPath outline;
    outline.moveTo({6, 8});
    outline.lineTo({70, 8});
    outline.lineTo({70, 100});
    outline.lineTo({6, 100});
    outline.close();
    for (const auto& setup : setups) {
        KeptThroughLayers kept;
        QImage scratch;
        for (const double opacity : {0.15, 0.6, 0.33, 0.15}) {
            SCOPED_TRACE(testing::Message() << setup.name << " at " << opacity);
            const auto draw = [&](QPainterCanvas& canvas) {
                canvas.fillPath(areaPath(), red, opacity);
                canvas.strokePath(outline, {.color = red, .opacity = opacity / 2, .width = 2});
            };
            const QImage afresh = painted(setup, [&](QPainter& painter) {
                QPainterCanvas canvas(painter, Appearance::light);
                draw(canvas);
            });
            const QImage laid = painted(setup, [&](QPainter& painter) {
                QPainterCanvas canvas(painter, Appearance::light);
                canvas.useLayer(scratch);
                canvas.keepThroughLayers(kept);
                draw(canvas);
            });
            EXPECT_EQ(largestChannelDifference(afresh, laid), 0);
            EXPECT_EQ(kept.size(), 2u) << "one fill and one stroke, whatever their opacity";
        }
        const QImage moved = painted(setup, [&](QPainter& painter) {
            QPainterCanvas canvas(painter, Appearance::light);
            canvas.keepThroughLayers(kept);
            painter.translate(3, 1);
            canvas.fillPath(areaPath(), red, 0.4);
        });
        const QImage movedAfresh = painted(setup, [&](QPainter& painter) {
            QPainterCanvas canvas(painter, Appearance::light);
            painter.translate(3, 1);
            canvas.fillPath(areaPath(), red, 0.4);
        });
        EXPECT_EQ(largestChannelDifference(moved, movedAfresh), 0) << "a shape moved is drawn anew";
        EXPECT_EQ(kept.size(), 3u);
    }
}

// A wavy line of `count` vertices across the image with a tall step in its middle; as a monotone
// run of cubics when `curved`.
CanvasPath wavyPath(int count, bool curved) {
    CanvasPath path;
    CanvasPoint previous{};
    for (int i = 0; i < count; ++i) {
        const double x = 4 + 72.0 * i / (count - 1);
        const double y = 60 - 20 * std::sin(i * 0.07) - (i > count / 2 && i < count / 2 + 20 ? 35 : 0);
        if (i == 0) {
            path.moveTo({x, y});
        } else if (curved) {
            const double third = (x - previous.x) / 3;
            path.cubicTo({previous.x + third, previous.y}, {x - third, y}, {x, y});
        } else {
            path.lineTo({x, y});
        }
        previous = {x, y};
    }
    return path;
}

// Sharp turns, most of them mitered, some bevelled.
CanvasPath zigzagPath() {
    CanvasPath path;
    path.moveTo({4, 50});
    for (int i = 1; i <= 70; ++i) path.lineTo({4.0 + i, i % 2 ? 50.0 - (i % 7) * 3 : 50.0});
    return path;
}

// How many channel values of `a` and `b` differ by more than `threshold`, and the summed
// difference of the alpha channels (ink added or missing).
std::pair<int, long> differences(const QImage& a, const QImage& b, int threshold) {
    int over = 0;
    long ink = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > threshold) ++over;
            }
            ink += qAlpha(q) - qAlpha(p);
        }
    }
    return {over, ink};
}

QPen chartPen(const QColor& color, double width) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::SvgMiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Long chart lines go to Qt's line rasterizer segment by segment: they must cover the pixels
// Qt's own stroke covers, with the joins closed, at any scale and with curves.
TEST(QPainterCanvasTest, LongStrokesLookLikeQtsStroke) {
    test::qtApplication();
    const Color blue = Color::fixed("blue", RGBAColor{0.1, 0.55, 0.8, 1});
    const PainterSetup setups[] = {
        {"plain", 1, {}, {}},
        {"twice as dense", 2, {}, {}},
        {"offset and clipped", 2, {1.5, 2.25}, {10.5, 20, 50, 70}},
    };
    for (const auto& setup : setups) {
        for (const int shape : {0, 1, 2}) {
            for (const double width : {0.6, 1.6}) {
                SCOPED_TRACE(testing::Message() << setup.name << " shape " << shape << ", " << width);
                const CanvasPath path = shape == 2 ? zigzagPath() : wavyPath(400, shape == 1);
                const QImage expected = painted(setup, [&](QPainter& painter) {
                    painter.strokePath(toQPainterPath(path), chartPen(resolvedColor(blue, Appearance::light), width));
                });
                const QImage actual = painted(setup, [&](QPainter& painter) {
                    QPainterCanvas(painter, Appearance::light).strokePath(path, {blue, 1, width});
                });
                const auto [unused, ink] = differences(painted(setup, [](QPainter&) {}), expected, 0);
                const auto [stray, inkDifference] = differences(expected, actual, 96);
                EXPECT_LE(stray, expected.width() * expected.height() / 200) << "channel values far off";
                EXPECT_LE(std::abs(inkDifference), ink / 8) << "ink added or missing, of " << ink;
            }
        }
    }
}

// Anything else keeps Qt's own stroke: dashed pens, other joins, closed or short paths, a painter
// without antialiasing (Qt's aliased path is the faithful one there). A translucent pen or painter
// is rasterised once and blended once.
TEST(QPainterCanvasTest, OnlyLongMiterLinesAreStrokedBySegments) {
    test::qtApplication();
    const QColor opaque(20, 140, 200);
    QColor translucent = opaque;
    translucent.setAlphaF(0.5);
    QPen dashed = chartPen(opaque, 1);
    dashed.setStyle(Qt::DashLine);
    QPen rounded = chartPen(opaque, 1);
    rounded.setJoinStyle(Qt::RoundJoin);
    QPen clipped = chartPen(opaque, 1);
    clipped.setJoinStyle(Qt::MiterJoin);
    CanvasPath closed = wavyPath(400, false);
    closed.close();
    CanvasPath sparse;  // 400 segments about 40 points long
    sparse.moveTo({0, 0});
    for (int i = 1; i <= 400; ++i) sparse.lineTo({40.0 * (i % 2), 0.1 * i});
    struct Case {
        const char* name;
        CanvasPath path;
        QPen pen;
        double painterOpacity;
        bool bySegments;
        bool antialiased = true;
    };
    const Case cases[] = {
        {"dense and opaque", wavyPath(400, false), chartPen(opaque, 1), 1, true},
        {"dense curves", wavyPath(400, true), chartPen(opaque, 1.6), 1, true},
        {"translucent pen", wavyPath(400, false), chartPen(translucent, 1), 1, true},
        {"translucent painter", wavyPath(400, false), chartPen(opaque, 1), 0.5, true},
        {"dashed", wavyPath(400, false), dashed, 1, false},
        {"round joins", wavyPath(400, false), rounded, 1, false},
        {"miters cut off at the limit", wavyPath(400, false), clipped, 1, false},
        {"closed", closed, chartPen(opaque, 1), 1, false},
        {"few segments", wavyPath(20, false), chartPen(opaque, 1), 1, false},
        {"long segments too", sparse, chartPen(opaque, 1), 1, true},
        {"not antialiased", wavyPath(400, false), chartPen(opaque, 1), 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(80, 110, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
        painter.setOpacity(c.painterOpacity);
        EXPECT_EQ(strokeAsSegments(painter, c.path, c.pen), c.bySegments);
        painter.end();
        QImage blank(image.size(), image.format());
        blank.fill(Qt::transparent);
        EXPECT_EQ(image != blank, c.bySegments) << "drawn only when stroked by segments";
    }
}

// Long bands (a chart's areas, whole or in pieces) are rasterised column by column: the same
// pixels as Qt's own fill, whatever the scale, offset, clip and opacity.
TEST(QPainterCanvasTest, LongBandsMatchQtsFill) {
    test::qtApplication();
    const Color green = Color::fixed("green", RGBAColor{0.2, 0.7, 0.3, 1});
    const PainterSetup setups[] = {
        {"plain", 1, {}, {}},
        {"twice as dense", 2, {}, {}},
        {"offset and clipped", 1.5, {1.5, 2.25}, {10.5, 20, 50, 70}},
        {"clipped across the slopes", 1, {}, {0, 45, 80, 40}},
    };
    // Qt's rasteriser rounds vertices to 1/64 of a device pixel, which moves the coverage of a
    // pixel that steep edges cross several times by a few levels; on that grid at every setup
    // here, the points leave its rounding out of the comparison.
    const auto onGrid = [](double value) { return std::round(value * 32) / 32; };
    std::vector<CanvasPoint> upper;
    std::vector<CanvasPoint> lower;
    for (int i = 0; i < 400; ++i) {
        const double x = onGrid(4 + 72.0 * i / 399);
        upper.push_back({x, onGrid(50 - 20 * std::sin(i * 0.07) - 6 * std::sin(i * 1.3))});
        lower.push_back({x, onGrid(90 - 5 * std::sin(i * 0.11))});
    }
    const auto pieces = ChartRuns::bandPieces(upper, lower);
    CanvasPath whole;
    whole.moveTo(upper.front());
    for (const auto& point : upper) whole.lineTo(point);
    for (auto it = lower.rbegin(); it != lower.rend(); ++it) whole.lineTo(*it);
    whole.close();
    for (const auto& setup : setups) {
        for (const double opacity : {0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << setup.name << " at " << opacity);
            const QImage expected = painted(setup, [&](QPainter& painter) {
                painter.fillPath(toQPainterPath(whole), resolvedColor(green, Appearance::light, opacity));
            });
            const QImage asWhole = painted(setup, [&](QPainter& painter) {
                QPainterCanvas(painter, Appearance::light).fillPath(whole, green, opacity);
            });
            const QImage asPieces = painted(setup, [&](QPainter& painter) {
                QPainterCanvas(painter, Appearance::light).fillPieces(pieces, green, opacity);
            });
            EXPECT_LE(largestChannelDifference(expected, asWhole), 3);
            EXPECT_LE(largestChannelDifference(expected, asPieces), 3);
            const QPoint inside(static_cast<int>(40 * setup.ratio), static_cast<int>(80 * setup.ratio));
            EXPECT_NE(asWhole.pixel(inside), painted(setup, [](QPainter&) {}).pixel(inside)) << "the fill reached the image";
        }
    }
}

// A kept picture lands where drawing it afresh would, at any scale and any fraction of a pixel,
// and is laid again, not drawn, when the same shape only moves by whole pixels.
TEST(QPainterCanvasTest, ReusablePictureAtAnAreaMatchesDrawingItAfresh) {
    test::qtApplication();
    const Color red = Color::fixed("red", RGBAColor{0.9, 0.2, 0.1, 1});
    const PainterSetup setups[] = {
        {"plain", 1, {}, {}},
        {"twice as dense", 2, {}, {}},
        {"offset by fractions", 1, {7.3, 3.6}, {}},
        {"one and a half, offset", 1.5, {2.25, 1.75}, {}},
    };
    int draws = 0;
    const auto shape = [&](double x, double y) {
        return [&, x, y](Canvas& canvas) {
            ++draws;
            const CanvasPath rounded = roundedRectPath({x, y, 40.5, 60.25}, 9);
            canvas.fillPathWithGradient(rounded, CanvasGradient::linear({x, y}, {x + 40, y + 60},
                                                                        {{0, red}, {1, red, 0.3}}));
            canvas.strokePath(rounded, {.color = red, .opacity = 0.5, .width = 1.5});
        };
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        for (const double x : {10.0, 12.0}) {
            const QImage expected = painted(setup, [&](QPainter& painter) {
                QPainterCanvas canvas(painter, Appearance::light);
                shape(x, 20.4)(canvas);
            });
            const int before = draws;
            const QImage actual = painted(setup, [&](QPainter& painter) {
                QPainterCanvas(painter, Appearance::light)
                    .drawReusableAt("test shape", {x - 1, 19.4, 43.5, 63.25}, shape(x, 20.4));
            });
            EXPECT_LE(largestChannelDifference(expected, actual), 24) << "at x " << x;
            if (x == 12.0) {
                EXPECT_EQ(draws, before) << "moved by whole pixels: laid again";
            }
        }
    }
}

}  // namespace
}  // namespace pelmox
