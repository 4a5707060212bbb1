// The set-up window's symbols: shields and locks, the permission rows, the checklist's circles,
// the recovery cards and the tips.

#include <cmath>

#include <QPainter>
#include <QPainterPathStroker>

#include "Views/Drawing/SymbolDrawing.h"

namespace pelmox::symbols {
namespace {

// Turns a line into the area a round pen of this width would cover, so callers can fill it, unite
// it or subtract it like a solid shape. The round caps reach half the width past each end: a line
// from y 7 to 13.5 at width 2.4 covers 5.8 to 14.7.
QPainterPath outlineOf(const QPainterPath& path, double width) {
    QPainterPathStroker pen;
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen.createStroke(path);
}

// Mirrored about x = 12, which lets shieldLeftHalfFilled split it with a plain rectangle.
QPainterPath shield() {
    QPainterPath path;
    path.moveTo(12, 2.5);
    path.lineTo(20, 5.5);
    path.cubicTo(20, 13, 17, 18.5, 12, 21.5);
    path.cubicTo(7, 18.5, 4, 13, 4, 5.5);
    path.closeSubpath();
    return path;
}

// A padlock's body and shackle, centred at (12, 12.5), `scale` of full size.
QPainterPath padlock(double scale) {
    QPainterPath lock = roundedRect(QRectF(12 - 4 * scale, 11 * 1.0, 8 * scale, 6.5 * scale), 1.2);
    // The shackle is a half circle standing on the body's top edge, y = 11. It becomes an area
    // because callers fill or subtract the whole lock.
    lock.addPath(outlineOf(arc({12, 11}, 2.6 * scale, 0, 180), 1.6));
    return lock.united(QPainterPath());
}

void circleOutline(QPainter& painter, const QColor& color) { stroke(painter, color, circle({12, 12}, 9), 1.8); }

// Uses the same circle and line width as circleOutline, so the ring keeps its place and weight
// when one symbol replaces the other.
void checkmarkCircle(QPainter& painter, const QColor& color) {
    QPainterPath path = circle({12, 12}, 9);
    path.addPath(polyline({{8, 12.5}, {10.8, 15.3}, {16, 9}}));
    stroke(painter, color, path, 1.8);
}

void shieldLeftHalfFilled(QPainter& painter, const QColor& color) {
    stroke(painter, color, shield(), 1.8);
    QPainterPath left;
    // Covers x 0 to 12 over the full height, so the intersection keeps just the part of the shield
    // left of its middle.
    left.addRect(QRectF(0, 0, 12, 24));
    fill(painter, color, shield().intersected(left));
}

void lockShield(QPainter& painter, const QColor& color) {
    stroke(painter, color, shield(), 1.8);
    fill(painter, color, padlock(1));
}

// The lock is a hole here, so whatever lies behind the symbol shows through it.
void lockShieldFill(QPainter& painter, const QColor& color) {
    fill(painter, color, shield().subtracted(padlock(1)));
}

void handRaisedFill(QPainter& painter, const QColor& color) {
    QPainterPath hand = roundedRect(QRectF(6, 10, 12, 11.5), 4.5);
    hand.addPath(roundedRect(QRectF(6, 5, 2.8, 10), 1.4));
    hand.addPath(roundedRect(QRectF(9.2, 2.5, 2.8, 12), 1.4));
    hand.addPath(roundedRect(QRectF(12.4, 3.5, 2.8, 11), 1.4));
    hand.addPath(roundedRect(QRectF(15.6, 6, 2.6, 9), 1.3));
    QPainterPath thumb;
    thumb.moveTo(17, 15);
    thumb.lineTo(20.5, 11);
    hand.addPath(outlineOf(thumb, 2.8));
    // The fingers run down to about y = 15 while the palm starts at y = 10. Under the default
    // odd-even rule those overlaps would become holes, so the rule must be set before simplified()
    // merges the shapes by it.
    hand.setFillRule(Qt::WindingFill);
    fill(painter, color, hand.simplified());
}

void gaugeNeedle(QPainter& painter, const QColor& color) {
    stroke(painter, color, circle({12, 12}, 9.5), 1.6);
    QPainterPath dots;
    for (int i = 0; i < 5; ++i) {
        // The y axis points down, so growing angles turn clockwise: 150 degrees gives (6.8, 15),
        // 270 gives the top dot at (12, 6), and 390 gives (17.2, 15). The gap stays at the bottom.
        const double angle = (150 + i * 60) * M_PI / 180;  // clockwise from the lower left
        dots.addPath(circle({12 + 6 * std::cos(angle), 12 + 6 * std::sin(angle)}, 0.9));
    }
    fill(painter, color, dots);
    stroke(painter, color, polyline({{12, 15}, {12, 7.5}}), 1.8);
    fill(painter, color, circle({12, 15}, 1.8));
}

void sliderHorizontal3(QPainter& painter, const QColor& color) {
    QPainterPath lines;
    const double ys[] = {6, 12, 18};
    // Paired with ys by index: the knobs sit at (15, 6), (8, 12) and (13, 18).
    const double knobs[] = {15, 8, 13};
    for (int i = 0; i < 3; ++i) lines.addPath(polyline({{3.5, ys[i]}, {20.5, ys[i]}}));
    stroke(painter, color, lines, 1.6);
    QPainterPath knob;
    for (int i = 0; i < 3; ++i) knob.addPath(circle({knobs[i], ys[i]}, 2.3));
    fill(painter, color, knob);
}

void bellBadgeFill(QPainter& painter, const QColor& color) {
    QPainterPath bell;
    bell.moveTo(4, 17.5);
    bell.lineTo(6, 14.5);
    bell.lineTo(6, 10);
    bell.cubicTo(6, 6.5, 8.5, 4, 12, 4);
    bell.cubicTo(15.5, 4, 18, 6.5, 18, 10);
    bell.lineTo(18, 14.5);
    bell.lineTo(20, 17.5);
    bell.closeSubpath();
    bell.addPath(circle({12, 19.8}, 2));
    bell.setFillRule(Qt::WindingFill);
    // The hole has radius 4.2 and the badge drawn into it radius 3, which leaves a clear ring 1.2
    // wide. Without it the badge would merge with the bell, as both have the same colour.
    fill(painter, color, bell.simplified().subtracted(circle({18.5, 5.5}, 4.2)));
    fill(painter, color, circle({18.5, 5.5}, 3));
}

void locationFill(QPainter& painter, const QColor& color) {
    // Mirrored about the diagonal from the tip at the upper right; the third point, (11, 13), lies
    // on that diagonal and forms the notch.
    fill(painter, color, polygon({{20.5, 3.5}, {12.5, 20.5}, {11, 13}, {3.5, 11.5}}));
}

void minusPlusBatteryblock(QPainter& painter, const QColor& color) {
    QPainterPath marks = polyline({{6, 13.5}, {10, 13.5}});
    marks.addPath(polyline({{14, 13.5}, {18, 13.5}}));
    marks.addPath(polyline({{16, 11.5}, {16, 15.5}}));
    QPainterPath block = roundedRect(QRectF(2.5, 7, 19, 13), 2.5);
    block.addPath(roundedRect(QRectF(5, 4.5, 4, 3.5), 0.8));
    block.addPath(roundedRect(QRectF(15, 4.5, 4, 3.5), 0.8));
    // The terminals reach down to y = 8 and the case starts at y = 7, so the odd-even rule would
    // leave gaps where they meet.
    block.setFillRule(Qt::WindingFill);
    fill(painter, color, block.simplified().subtracted(outlineOf(marks, 1.8)));
}

void powerCircleFill(QPainter& painter, const QColor& color) {
    // The sweep runs clockwise from 55 degrees to -235, which is 125. That leaves 70 degrees open,
    // centred on the top, where the upright bar passes.
    QPainterPath mark = arc({12, 12.5}, 5, 55, -290);
    mark.addPath(polyline({{12, 6}, {12, 11.5}}));
    fill(painter, color, circle({12, 12}, 10).subtracted(outlineOf(mark, 2)));
}

void folderBadgeQuestionmark(QPainter& painter, const QColor& color) {
    QPainterPath folder;
    folder.moveTo(3, 7);
    folder.lineTo(3, 18);
    folder.cubicTo(3, 19, 3.5, 19.5, 4.5, 19.5);
    folder.lineTo(13, 19.5);
    // Starts a second open piece, leaving the lower right corner undrawn to make room for the
    // question mark.
    folder.moveTo(21, 12);
    folder.lineTo(21, 9);
    folder.cubicTo(21, 8, 20.5, 7.5, 19.5, 7.5);
    folder.lineTo(11, 7.5);
    folder.lineTo(9, 5);
    folder.lineTo(4.5, 5);
    folder.cubicTo(3.5, 5, 3, 5.5, 3, 7);
    stroke(painter, color, folder, 1.6);
    QPainterPath mark = arc({18, 15.5}, 2, 160, -250);
    // The arc ends at 160 - 250 = -90 degrees, its lowest point (18, 17.5), so this line continues
    // straight down as the stem.
    mark.lineTo(18, 19);
    stroke(painter, color, mark, 1.5);
    fill(painter, color, circle({18, 21.6}, 0.9));
}

void exclamationOctagonFill(QPainter& painter, const QColor& color) {
    QPainterPath mark = outlineOf(polyline({{12, 7}, {12, 13.5}}), 2.4);
    mark.addPath(circle({12, 17}, 1.4));
    const QPainterPath octagon = polygon({{8, 2}, {16, 2}, {22, 8}, {22, 16}, {16, 22}, {8, 22}, {2, 16}, {2, 8}});
    fill(painter, color, octagon.subtracted(mark));
}

void magnifyingGlass(QPainter& painter, const QColor& color) {
    QPainterPath path = circle({10, 10}, 6.5);
    // The handle starts about 6.8 from the lens centre, just past the radius of 6.5, so it meets
    // the rim without entering the glass.
    path.addPath(polyline({{14.8, 14.8}, {20.5, 20.5}}));
    stroke(painter, color, path, 2);
}

void menubarRectangle(QPainter& painter, const QColor& color) {
    stroke(painter, color, roundedRect(QRectF(2.5, 4.5, 19, 15), 2.5), 1.6);
    fill(painter, color, roundedRect(QRectF(2.5, 4.5, 19, 4), 1.5));
}

void macwindow(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 4.5, 19, 15), 2.5);
    path.addPath(polyline({{2.5, 9}, {21.5, 9}}));
    stroke(painter, color, path, 1.6);
    QPainterPath dots = circle({5.5, 6.8}, 0.8);
    dots.addPath(circle({8, 6.8}, 0.8));
    dots.addPath(circle({10.5, 6.8}, 0.8));
    fill(painter, color, dots);
}

}  // namespace

// The drawing functions above are local to this source file, so a new one can be reached from
// elsewhere by name once it has a row here.
std::span<const Entry> onboardingSymbols() {
    // Must stay static: the returned span only points at the rows and would dangle if the table
    // ended with the call.
    static constexpr Entry table[] = {
        {"circle", circleOutline},
        {"checkmark.circle", checkmarkCircle},
        {"shield.lefthalf.filled", shieldLeftHalfFilled},
        {"lock.shield", lockShield},
        {"lock.shield.fill", lockShieldFill},
        {"hand.raised.fill", handRaisedFill},
        {"gauge.with.dots.needle.bottom.50percent", gaugeNeedle},
        {"slider.horizontal.3", sliderHorizontal3},
        {"bell.badge.fill", bellBadgeFill},
        {"location.fill", locationFill},
        {"minus.plus.batteryblock", minusPlusBatteryblock},
        {"power.circle.fill", powerCircleFill},
        {"folder.badge.questionmark", folderBadgeQuestionmark},
        {"exclamationmark.octagon.fill", exclamationOctagonFill},
        {"magnifyingglass", magnifyingGlass},
        {"menubar.rectangle", menubarRectangle},
        {"macwindow", macwindow},
    };
    return table;
}

}  // namespace pelmox::symbols
