#include <cmath>

#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <QtMath>

#include "Views/Drawing/SymbolDrawing.h"

// Symbols of buttons, menus and notices.
namespace pelmox::symbols::control_glyphs {

QPainterPath boltPath() {
    return polygon({{13.5, 2}, {4.5, 13.5}, {11, 13.5}, {9.5, 22}, {19.5, 9.5}, {12.5, 9.5}});
}

void boltFill(QPainter& painter, const QColor& color) { fill(painter, color, boltPath()); }

// The filled bolt turned on its side.
void boltHorizontalFill(QPainter& painter, const QColor& color) {
    QTransform turn;
    turn.translate(12, 12).rotate(90).translate(-12, -12);
    fill(painter, color, turn.map(boltPath()));
}

void checkmark(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}}));
}

void xmark(QPainter& painter, const QColor& color) {
    QPainterPath path = polyline({{6, 6}, {18, 18}});
    path.addPath(polyline({{18, 6}, {6, 18}}));
    stroke(painter, color, path);
}

// A filled disc with the cross cut out of it.
void xmarkCircleFill(QPainter& painter, const QColor& color) {
    QPainterPath cross = polyline({{8.5, 8.5}, {15.5, 15.5}});
    cross.addPath(polyline({{15.5, 8.5}, {8.5, 15.5}}));
    QPainterPathStroker pen;
    pen.setWidth(2.2);
    pen.setCapStyle(Qt::RoundCap);
    fill(painter, color, circle({12, 12}, 10).subtracted(pen.createStroke(cross)));
}

// Eight teeth on a ring around a hole; a wider hole makes the outlined gear.
QPainterPath gearPath(double holeRadius) {
    QPainterPath teeth;
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        turn.translate(12, 12).rotate(tooth * 45.0);
        teeth.addPolygon(turn.map(QPolygonF(QRectF(-2, -10.5, 4, 5))));
    }
    return teeth.united(circle({12, 12}, 7.5)).subtracted(circle({12, 12}, holeRadius));
}

void gearshape(QPainter& painter, const QColor& color) { fill(painter, color, gearPath(3)); }

void gear(QPainter& painter, const QColor& color) { fill(painter, color, gearPath(4.5)); }

void power(QPainter& painter, const QColor& color) {
    QPainterPath path = arc({12, 12.5}, 8, 55, -290);
    path.addPath(polyline({{12, 2.5}, {12, 11}}));
    stroke(painter, color, path);
}

// The power sign in a circle.
void powerCircle(QPainter& painter, const QColor& color) {
    QPainterPath path = circle({12, 12}, 10);
    path.addPath(arc({12, 12.5}, 5, 55, -290));
    path.addPath(polyline({{12, 6}, {12, 11.5}}));
    stroke(painter, color, path);
}

void grid(QPainter& painter, const QColor& color) {
    QPainterPath path;
    for (const QPointF& corner : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5),
                                  QPointF(13.5, 13.5)}) {
        path.addPath(roundedRect(QRectF(corner, QSizeF(6.5, 6.5)), 1.5));
    }
    stroke(painter, color, path);
}

void warning(QPainter& painter, const QColor& color) {
    stroke(painter, color, polygon({{12, 3}, {22, 20.5}, {2, 20.5}}));
    QPainterPath mark = polyline({{12, 9.5}, {12, 14}});
    mark.addPath(polyline({{12, 17.5}, {12, 17.6}}));
    stroke(painter, color, mark);
}

// The warning triangle filled, its mark cut out.
void warningFill(QPainter& painter, const QColor& color) {
    QPainterPath mark = roundedRect(QRectF(11, 8.5, 2, 6.5), 1);
    mark.addPath(circle({12, 17.8}, 1.2));
    fill(painter, color, polygon({{12, 2.5}, {22.5, 21}, {1.5, 21}}).subtracted(mark));
}

void infoCircle(QPainter& painter, const QColor& color) {
    QPainterPath path = circle({12, 12}, 9.5);
    path.addPath(polyline({{12, 11}, {12, 17}}));
    path.addPath(polyline({{12, 7.5}, {12, 7.6}}));
    stroke(painter, color, path);
}

void chevronDown(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{6, 9}, {12, 15}, {18, 9}}));
}

void chevronRight(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{9, 6}, {15, 12}, {9, 18}}));
}

// A clock face whose rim is an arrow turning back (counterclockwise), with its hands.
void clockArrowCirclepath(QPainter& painter, const QColor& color) {
    QPainterPath path = arc({12, 12}, 9, 150, -300);
    path.addPath(polyline({{12, 7.5}, {12, 12}, {15.5, 14}}));
    stroke(painter, color, path);
    // The arrowhead at the rim's open end, pointing along the turn.
    fill(painter, color, polygon({{1.4, 5.9}, {7, 9.1}, {2.3, 11.2}}));
}

// Two arrows chasing each other round a circle: something is being redone.
void arrowTriangleCirclepath(QPainter& painter, const QColor& color) {
    const QPointF centre(12, 12);
    const double radius = 7.5;
    QPainterPath path;
    for (const double start : {100.0, 280.0}) {
        const double sweep = 120;
        path.addPath(arc(centre, radius, start, sweep));
        // The head at the arc's end, pointing along the turn (Qt's angles run counterclockwise,
        // y grows downwards).
        const double end = qDegreesToRadians(start + sweep);
        const QPointF tip = centre + QPointF(std::cos(end), -std::sin(end)) * radius;
        const QPointF along(-std::sin(end), -std::cos(end));
        const QPointF across(along.y(), -along.x());
        fill(painter, color,
             polygon({tip + along * 3.2, tip - along * 1.2 + across * 3.2, tip - along * 1.2 - across * 3.2}));
    }
    stroke(painter, color, path);
}

// A cluster of three four-pointed stars: something new to try.
void sparkles(QPainter& painter, const QColor& color) {
    const auto star = [](QPointF centre, double radius) {
        const double waist = radius * 0.28;
        return polygon({centre + QPointF(0, -radius), centre + QPointF(waist, -waist), centre + QPointF(radius, 0),
                        centre + QPointF(waist, waist), centre + QPointF(0, radius), centre + QPointF(-waist, waist),
                        centre + QPointF(-radius, 0), centre + QPointF(-waist, -waist)});
    };
    fill(painter, color, star({10, 13}, 8.5));
    fill(painter, color, star({19, 5}, 4));
    fill(painter, color, star({19.5, 19.5}, 3));
}

// The outline of `path` stroked `width` wide with round ends: what a filled symbol cuts out.
QPainterPath strokeOutline(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath disc() { return circle({12, 12}, 10); }

// A disc with two bars cut out of it.
void pauseCircleFill(QPainter& painter, const QColor& color) {
    QPainterPath bars = roundedRect(QRectF(8.5, 7.5, 2.5, 9), 1);
    bars.addPath(roundedRect(QRectF(13, 7.5, 2.5, 9), 1));
    fill(painter, color, disc().subtracted(bars));
}

// A disc with the bolt on its side cut out of it.
void boltHorizontalCircleFill(QPainter& painter, const QColor& color) {
    QTransform shrink;
    shrink.translate(12, 12).rotate(90).scale(0.62, 0.62).translate(-12, -12);
    fill(painter, color, disc().subtracted(shrink.map(boltPath())));
}

// A disc with a tick cut out of it.
void checkmarkCircleFill(QPainter& painter, const QColor& color) {
    fill(painter, color, disc().subtracted(strokeOutline(polyline({{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}}), 2.2)));
}

// The bolt with a small exclamation mark beside it: charging that cannot keep up.
void boltBadgeExclamationFill(QPainter& painter, const QColor& color) {
    fill(painter, color, QTransform::fromTranslate(-2.5, 0).map(boltPath()));
    QPainterPath mark = roundedRect(QRectF(19, 3, 2.4, 11), 1.2);
    mark.addPath(circle({20.2, 18.5}, 1.5));
    fill(painter, color, mark);
}

// The bolt with a small clock beside it: charging that waits.
void boltBadgeClockFill(QPainter& painter, const QColor& color) {
    fill(painter, color, QTransform::fromTranslate(-3, 0).map(boltPath()));
    const QPainterPath hands = polyline({{18, 14.5}, {18, 17}, {19.8, 18}});
    fill(painter, color, circle({18, 17}, 5).subtracted(strokeOutline(hands, 1.4)));
}

// An octagon with a cross cut out of it: an error.
void xmarkOctagonFill(QPainter& painter, const QColor& color) {
    QPainterPath cross = polyline({{8.5, 8.5}, {15.5, 15.5}});
    cross.addPath(polyline({{15.5, 8.5}, {8.5, 15.5}}));
    const QPainterPath octagon = polygon({{8, 2}, {16, 2}, {22, 8}, {22, 16}, {16, 22}, {8, 22}, {2, 16}, {2, 8}});
    fill(painter, color, octagon.subtracted(strokeOutline(cross, 2.2)));
}

// An arrow down onto a line.
void arrowDownToLine(QPainter& painter, const QColor& color) {
    QPainterPath path = polyline({{12, 3}, {12, 15.5}});
    path.addPath(polyline({{6.5, 10.5}, {12, 16}, {17.5, 10.5}}));
    path.addPath(polyline({{5, 20.5}, {19, 20.5}}));
    stroke(painter, color, path);
}

void stopFill(QPainter& painter, const QColor& color) { fill(painter, color, roundedRect(QRectF(5, 5, 14, 14), 2.5)); }

// A laptop, its screen and base, struck through: the lid is closed.
void laptopSlash(QPainter& painter, const QColor& color) {
    QPainterPath laptop = roundedRect(QRectF(5, 5.5, 14, 10), 1.5);
    laptop.addPath(polyline({{2.5, 18.5}, {21.5, 18.5}}));
    stroke(painter, color, laptop);
    stroke(painter, color, polyline({{3.5, 3}, {20.5, 21}}));
}

}  // namespace pelmox::symbols::control_glyphs

namespace pelmox::symbols {

std::span<const Entry> controlSymbols() {
    using namespace control_glyphs;
    static constexpr Entry table[] = {
        {"bolt.fill", boltFill},
        {"checkmark", checkmark},
        {"xmark", xmark},
        {"xmark.circle.fill", xmarkCircleFill},
        {"gearshape.fill", gearshape},
        {"gear", gear},
        {"gearshape", gear},
        {"power", power},
        {"square.grid.2x2", grid},
        {"exclamationmark.triangle", warning},
        {"info.circle", infoCircle},
        {"sparkles", sparkles},
        {"chevron.down", chevronDown},
        {"chevron.right", chevronRight},
        {"clock.arrow.circlepath", clockArrowCirclepath},
        {"bolt.horizontal.fill", boltHorizontalFill},
        {"power.circle", powerCircle},
        {"exclamationmark.triangle.fill", warningFill},
        {"arrow.triangle.2.circlepath", arrowTriangleCirclepath},
        {"pause.circle.fill", pauseCircleFill},
        {"bolt.horizontal.circle.fill", boltHorizontalCircleFill},
        {"checkmark.circle.fill", checkmarkCircleFill},
        {"bolt.badge.exclamationmark.fill", boltBadgeExclamationFill},
        {"bolt.badge.clock.fill", boltBadgeClockFill},
        {"xmark.octagon.fill", xmarkOctagonFill},
        {"arrow.down.to.line", arrowDownToLine},
        {"stop.fill", stopFill},
        {"laptopcomputer.slash", laptopSlash},
    };
    return table;
}

}  // namespace pelmox::symbols
