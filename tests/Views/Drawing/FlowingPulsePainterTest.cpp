#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "Support/ImageColors.h"
#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

// The plain form: every segment the pulse meets stroked whole, its gradient transparent beyond
// the pulse.
void strokeWholeSegments(QPainter& painter, const std::vector<PulseSegment>& segments, const QColor& base,
                         double time, bool reversed, const FlowingPulseStyle& style) {
    const auto frame = FlowingPulse::frame(segments, time, reversed, false, style);
    if (!frame) return;
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& stroke : frame->strokes) {
        for (const auto& [stops, width] :
             {std::pair{FlowingPulse::bloomGradient(style), style.lineWidth + style.bloomExtraWidth},
              std::pair{FlowingPulse::coreGradient(style), style.lineWidth + style.coreExtraWidth}}) {
            QPen pen(QBrush(flowingPulseGradient(stroke, stops, base)), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawLine(QPointF(stroke.segment.from.x, stroke.segment.from.y),
                             QPointF(stroke.segment.to.x, stroke.segment.to.y));
        }
    }
}

template <typename Paint>
QImage painted(double ratio, Paint paint) {
    QImage image(QSize(700, 460) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(38, 41, 47));
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    paint(painter);
    return image;
}

// Stroking only the part of a cable the pulse's gradient colours must leave the picture as the
// whole cable's stroke does: on long straight runs, around corners, on a slant, reversed, with
// the pulse entering, in the middle and leaving, at one and two device pixels a point.
TEST(FlowingPulsePainterTest, StrokingTheVisiblePartPaintsWhatTheWholeCableDoes) {
    test::qtApplication();
    const std::vector<std::pair<const char*, std::vector<PulseSegment>>> cables = {
        {"long run", {{{20, 40}, {680, 40}}}},
        {"tall run", {{{60.5, 10}, {60.5, 450}}}},
        {"corners", {{{30, 420}, {300, 420}}, {{300, 420}, {300, 120}}, {{300, 120}, {650, 120}}}},
        {"slant", {{{100, 400}, {620, 90}}}},
    };
    const FlowingPulseStyle style = FlowingPulseStyle::standard();
    const QColor base = resolvedColor(ThemeColors::blue(), Appearance::dark);
    for (const double ratio : {1.0, 2.0}) {
        const QImage blank = painted(ratio, [](QPainter&) {});
        for (const auto& [name, cable] : cables) {
            int strongest = 0;  // how far the plain form moved any pixel: the pulse was drawn
            for (const bool reversed : {false, true}) {
                for (const double phase : {0.0, 0.04, 0.2, 0.35, 0.5, 0.66, 0.69}) {
                    const double time = phase * style.cycleTime;
                    const QImage expected = painted(ratio, [&](QPainter& painter) {
                        strokeWholeSegments(painter, cable, base, time, reversed, style);
                    });
                    const QImage actual = painted(ratio, [&](QPainter& painter) {
                        strokeFlowingPulse(painter, cable, ThemeColors::blue(), Appearance::dark, time, reversed, false,
                                           style);
                    });
                    // The gradient's per-pixel steps start where a run of a pixel row starts: a
                    // shorter run may round a step the other way.
                    EXPECT_LE(test::largestChannelDifference(expected, actual), 2)
                        << name << " ratio " << ratio << " reversed " << reversed << " phase " << phase;
                    if (strongest <= 60) strongest = std::max(strongest, test::largestChannelDifference(expected, blank));
                }
            }
            EXPECT_GT(strongest, 60) << name << " ratio " << ratio;
        }
    }
}

TEST(FlowingPulsePainterTest, PulseShowsOnlyOverItsSpan) {
    QApplication& application = test::qtApplication();
    (void)application;
    QImage image(120, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const FlowingPulseStyle style = FlowingPulseStyle::standard();
    strokeFlowingPulse(painter, {{{10, 10}, {110, 10}}}, ThemeColors::teal(), Appearance::light,
                       0.35 * style.cycleTime, false, false, style);
    painter.end();
    EXPECT_GT(image.pixelColor(60, 10).alpha(), 120);  // the core's peak at the middle
    EXPECT_EQ(image.pixelColor(20, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 10).alpha(), 0);
}

}  // namespace
}  // namespace pelmox
