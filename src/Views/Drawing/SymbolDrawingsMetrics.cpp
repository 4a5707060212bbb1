#include <QPainter>
#include <QPainterPathStroker>

#include "Views/Drawing/SymbolDrawing.h"

// Symbols of the dashboard cards' metric rows: temperature, charge, capacity, current, voltage,
// health, time, estimates, charger and cable facts, and the habit grade's factors.
namespace pelmox::symbols::metric_glyphs {

// A thermometer: the tube, the bulb and `level` (0...1) of mercury.
void thermometer(QPainter& painter, const QColor& color, double level) {
    QPainterPath tube = roundedRect(QRectF(9.5, 2.5, 5, 13), 2.5);
    stroke(painter, color, tube.united(circle({12, 17.5}, 4)));
    QPainterPath mercury = circle({12, 17.5}, 2);
    mercury.addRect(QRectF(11, 14 - 8 * level, 2, 8 * level + 2));
    fill(painter, color, mercury);
}

void thermometerMedium(QPainter& painter, const QColor& color) { thermometer(painter, color, 0.5); }
void thermometerHigh(QPainter& painter, const QColor& color) { thermometer(painter, color, 0.9); }

// The thermometer with a wave beside it: a range of temperatures.
void thermometerVariable(QPainter& painter, const QColor& color) {
    thermometer(painter, color, 0.3);
    stroke(painter, color, polyline({{17.5, 6}, {21.5, 6}}), 1.5);
    stroke(painter, color, polyline({{17.5, 10}, {21.5, 10}}), 1.5);
}

// A half dial with its needle upright.
void gaugeNeedle(QPainter& painter, const QColor& color) {
    stroke(painter, color, arc({12, 15}, 9, 0, 180));
    stroke(painter, color, polyline({{12, 15}, {12, 8}}));
    for (const double x : {5.0, 19.0}) fill(painter, color, circle({x, 12.5}, 1));
    fill(painter, color, circle({12, 15}, 2));
}

// A cylinder split in two: the capacity of the pack.
void cylinderSplit(QPainter& painter, const QColor& color) {
    QPainterPath body = roundedRect(QRectF(5.5, 3, 13, 18), 4);
    stroke(painter, color, body);
    stroke(painter, color, polyline({{5.5, 12}, {18.5, 12}}), 1.5);
}

// Three arcs spreading to the right: a flow of current.
void wave3Right(QPainter& painter, const QColor& color) {
    fill(painter, color, circle({5, 12}, 1.8));
    for (const double radius : {5.0, 10.0, 15.0}) stroke(painter, color, arc({4, 12}, radius, -40, 80));
}

// A pulse line: the pack's voltage.
void waveformPath(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{2, 12}, {6, 12}, {8.5, 5}, {12, 19}, {15, 8}, {17, 12}, {22, 12}}));
}

// Bars of different heights: a range of values.
void waveform(QPainter& painter, const QColor& color) {
    QPainterPath bars;
    const double heights[] = {6, 12, 18, 10, 14, 6};
    for (int index = 0; index < 6; ++index) {
        const double x = 3.5 + index * 3.4;
        bars.addPath(polyline({{x, 12 - heights[index] / 2}, {x, 12 + heights[index] / 2}}));
    }
    stroke(painter, color, bars, 1.8);
}

QPainterPath heartPath() {
    QPainterPath heart;
    heart.moveTo(12, 20.5);
    heart.cubicTo(4, 15, 2, 11, 2.5, 7.5);
    heart.cubicTo(3.2, 3.5, 9, 2.5, 12, 7);
    heart.cubicTo(15, 2.5, 20.8, 3.5, 21.5, 7.5);
    heart.cubicTo(22, 11, 20, 15, 12, 20.5);
    heart.closeSubpath();
    return heart;
}

void heartFill(QPainter& painter, const QColor& color) { fill(painter, color, heartPath()); }

// A heart with a bolt cut out of it: the application's own estimate.
void boltHeartFill(QPainter& painter, const QColor& color) {
    fill(painter, color, heartPath().subtracted(polygon({{13, 6}, {9, 13}, {12, 13}, {11, 18}, {15, 10.5}, {12, 10.5}})));
}

void clock(QPainter& painter, const QColor& color) {
    stroke(painter, color, circle({12, 12}, 9.5));
    stroke(painter, color, polyline({{12, 6.5}, {12, 12}, {16, 14}}));
}

// An apple with its leaf and bite: the system's own estimate.
void appleLogo(QPainter& painter, const QColor& color) {
    QPainterPath apple;
    apple.moveTo(12, 8);
    apple.cubicTo(9, 6, 4, 7, 4, 12.5);
    apple.cubicTo(4, 17, 7, 21.5, 9.5, 21.5);
    apple.cubicTo(11, 21.5, 11, 20.8, 12, 20.8);
    apple.cubicTo(13, 20.8, 13, 21.5, 14.5, 21.5);
    apple.cubicTo(17, 21.5, 19.5, 17.5, 20, 15.5);
    apple.cubicTo(17, 14, 17, 9.5, 19.5, 8.5);
    apple.cubicTo(17.5, 6, 14, 6.5, 12, 8);
    apple.closeSubpath();
    QPainterPath leaf;
    leaf.moveTo(12, 6.5);
    leaf.cubicTo(12, 4, 14, 2.5, 16, 2.5);
    leaf.cubicTo(16, 5, 14, 6.5, 12, 6.5);
    apple.addPath(leaf);
    fill(painter, color, apple);
}

// An arrow pointing up and to the right inside a disc, cut out of it.
void arrowUpForwardCircleFill(QPainter& painter, const QColor& color) {
    QPainterPathStroker pen;
    pen.setWidth(2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const QPainterPath arrow = pen.createStroke(polyline({{8, 16}, {16, 8}})).united(
        pen.createStroke(polyline({{10, 8}, {16, 8}, {16, 14}})));
    fill(painter, color, circle({12, 12}, 10).subtracted(arrow));
}

// A disc with an upward arrow cut out of it; `bothWays` adds a head at the bottom.
void arrowCircleFill(QPainter& painter, const QColor& color, bool bothWays) {
    QPainterPathStroker pen;
    pen.setWidth(2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    QPainterPath arrow = pen.createStroke(polyline({{12, 6.5}, {12, 17.5}}));
    arrow = arrow.united(pen.createStroke(polyline({{8, 10.5}, {12, 6.5}, {16, 10.5}})));
    if (bothWays) arrow = arrow.united(pen.createStroke(polyline({{8, 13.5}, {12, 17.5}, {16, 13.5}})));
    fill(painter, color, circle({12, 12}, 10).subtracted(arrow));
}

void arrowUpCircleFill(QPainter& painter, const QColor& color) { arrowCircleFill(painter, color, false); }
void arrowUpAndDownCircleFill(QPainter& painter, const QColor& color) { arrowCircleFill(painter, color, true); }

void arrowLeftArrowRight(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{20, 8}, {4, 8}}));
    stroke(painter, color, polyline({{8, 4}, {4, 8}, {8, 12}}));
    stroke(painter, color, polyline({{4, 16}, {20, 16}}));
    stroke(painter, color, polyline({{16, 12}, {20, 16}, {16, 20}}));
}

// A plug with two prongs and its cable.
void powerplug(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{9, 2.5}, {9, 7}}));
    stroke(painter, color, polyline({{15, 2.5}, {15, 7}}));
    stroke(painter, color, roundedRect(QRectF(6, 7, 12, 8), 3));
    stroke(painter, color, polyline({{12, 15}, {12, 21.5}}));
}

QPainterPath shieldPath() {
    QPainterPath shield;
    shield.moveTo(12, 2.5);
    shield.lineTo(20, 5.5);
    shield.cubicTo(20, 13, 17, 18.5, 12, 21.5);
    shield.cubicTo(7, 18.5, 4, 13, 4, 5.5);
    shield.closeSubpath();
    return shield;
}

QPainterPath boltPath() { return polygon({{13, 6}, {8.5, 13}, {11.5, 13}, {10.5, 18.5}, {15.5, 10.5}, {12.5, 10.5}}); }

void boltShield(QPainter& painter, const QColor& color) {
    stroke(painter, color, shieldPath());
    fill(painter, color, boltPath());
}

void boltShieldFill(QPainter& painter, const QColor& color) { fill(painter, color, shieldPath().subtracted(boltPath())); }

// The shield outline with an exclamation mark: protection that needs attention.
void exclamationShield(QPainter& painter, const QColor& color) {
    stroke(painter, color, shieldPath());
    stroke(painter, color, polyline({{12, 7.5}, {12, 13}}), 2);
    fill(painter, color, circle({12, 16.5}, 1.2));
}

void checkmarkShieldFill(QPainter& painter, const QColor& color) {
    QPainterPathStroker pen;
    pen.setWidth(2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    fill(painter, color, shieldPath().subtracted(pen.createStroke(polyline({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}))));
}

// A wall outlet of type J: two slots and the earth pin in a rounded face.
QPainterPath outletHoles() {
    QPainterPath holes = roundedRect(QRectF(7.5, 7, 2, 5), 1);
    holes.addPath(roundedRect(QRectF(14.5, 7, 2, 5), 1));
    holes.addPath(circle({12, 16}, 1.5));
    return holes;
}

void outlet(QPainter& painter, const QColor& color) {
    stroke(painter, color, roundedRect(QRectF(3.5, 3.5, 17, 17), 5));
    fill(painter, color, outletHoles());
}

void outletFill(QPainter& painter, const QColor& color) {
    fill(painter, color, roundedRect(QRectF(3, 3, 18, 18), 5).subtracted(outletHoles()));
}

void houseFill(QPainter& painter, const QColor& color) {
    const QPainterPath house = polygon({{12, 3}, {21.5, 11}, {19, 11}, {19, 20.5}, {5, 20.5}, {5, 11}, {2.5, 11}});
    fill(painter, color, house.subtracted(roundedRect(QRectF(10, 14, 4, 6.5), 1)));
}

void leafFill(QPainter& painter, const QColor& color) {
    QPainterPath leaf;
    leaf.moveTo(4, 20);
    leaf.cubicTo(3, 10, 9, 3.5, 21, 3.5);
    leaf.cubicTo(21, 15, 14, 21, 4, 20);
    leaf.closeSubpath();
    QPainterPathStroker pen;
    pen.setWidth(1.6);
    pen.setCapStyle(Qt::RoundCap);
    fill(painter, color, leaf.subtracted(pen.createStroke(polyline({{6, 18}, {16, 8}}))));
}

}  // namespace pelmox::symbols::metric_glyphs

namespace pelmox::symbols {

std::span<const Entry> metricSymbols() {
    using namespace metric_glyphs;
    static constexpr Entry table[] = {
        {"thermometer.medium", thermometerMedium},
        {"thermometer.high", thermometerHigh},
        {"exclamationmark.shield", exclamationShield},
        {"thermometer.variable", thermometerVariable},
        {"gauge.with.dots.needle.50percent", gaugeNeedle},
        {"cylinder.split.1x2", cylinderSplit},
        {"wave.3.right", wave3Right},
        {"waveform.path", waveformPath},
        {"waveform", waveform},
        {"heart.fill", heartFill},
        {"bolt.heart.fill", boltHeartFill},
        {"clock", clock},
        {"apple.logo", appleLogo},
        {"arrow.up.forward.circle.fill", arrowUpForwardCircleFill},
        {"arrow.up.circle.fill", arrowUpCircleFill},
        {"arrow.up.and.down.circle.fill", arrowUpAndDownCircleFill},
        {"arrow.left.arrow.right", arrowLeftArrowRight},
        {"powerplug", powerplug},
        {"bolt.shield", boltShield},
        {"bolt.shield.fill", boltShieldFill},
        {"checkmark.shield.fill", checkmarkShieldFill},
        {"poweroutlet.type.j", outlet},
        {"poweroutlet.type.j.fill", outletFill},
        {"house.fill", houseFill},
        {"leaf.fill", leafFill},
    };
    return table;
}

}  // namespace pelmox::symbols
