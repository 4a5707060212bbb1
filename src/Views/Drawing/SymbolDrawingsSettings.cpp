#include <QPainter>
#include <QTransform>

#include "Views/Drawing/SymbolDrawing.h"

// Symbols of the settings panel: its section headers and row buttons.
namespace pelmox::symbols::settings_glyphs {

// A brush leaning to the right: the handle, the ferrule and a rounded tip of bristles.
void paintbrush(QPainter& painter, const QColor& color) {
    QTransform lean;
    lean.translate(12, 12).rotate(40).translate(-12, -12);
    stroke(painter, color, lean.map(polyline({{12, 2.5}, {12, 11}})));
    fill(painter, color, lean.map(roundedRect(QRectF(9, 11, 6, 3), 0.8)));
    fill(painter, color, lean.map(polygon({{9, 14.5}, {15, 14.5}, {14, 20}, {12, 22}, {10, 20}})));
}

void chartBar(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(3.5, 13, 4, 7.5), 1);
    path.addPath(roundedRect(QRectF(10, 8, 4, 12.5), 1));
    path.addPath(roundedRect(QRectF(16.5, 3.5, 4, 17), 1));
    stroke(painter, color, path, 1.8);
}

void bell(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(4, 17.5);
    path.lineTo(20, 17.5);
    path.cubicTo(18, 15.5, 18, 13, 18, 10);
    path.cubicTo(18, 6, 15.5, 3.5, 12, 3.5);
    path.cubicTo(8.5, 3.5, 6, 6, 6, 10);
    path.cubicTo(6, 13, 6, 15.5, 4, 17.5);
    path.addPath(arc({12, 19.5}, 2.5, 180, 180));
    stroke(painter, color, path);
}

// A calendar page: its frame, the bar of its heading and the two rings.
QPainterPath calendarPage() {
    QPainterPath path = roundedRect(QRectF(2.5, 4.5, 16, 15), 2.5);
    path.addPath(polyline({{2.5, 9}, {18.5, 9}}));
    path.addPath(polyline({{7, 2.5}, {7, 6}}));
    path.addPath(polyline({{14, 2.5}, {14, 6}}));
    return path;
}

void calendar(QPainter& painter, const QColor& color) { stroke(painter, color, calendarPage(), 1.8); }

// The drop of a map pin, point down.
QPainterPath pinDrop() {
    QPainterPath pin;
    pin.moveTo(12, 21.5);
    pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
    pin.cubicTo(5, 5.5, 8, 2.5, 12, 2.5);
    pin.cubicTo(16, 2.5, 19, 5.5, 19, 9.5);
    pin.cubicTo(19, 12.5, 17, 15.5, 12, 21.5);
    return pin;
}

// A map pin: a drop with a hole, where a place is.
void location(QPainter& painter, const QColor& color) {
    QPainterPath pin = pinDrop();
    pin.addPath(circle({12, 9.5}, 2.5));
    stroke(painter, color, pin);
}

// A location arrow in a ring.
void locationCircle(QPainter& painter, const QColor& color) {
    stroke(painter, color, circle({12, 12}, 9.5), 1.6);
    fill(painter, color, polygon({{16.5, 7.5}, {13, 17}, {11.6, 12.4}, {7, 11}}));
}

// The calendar page with room cleared at its lower right corner for a badge.
void calendarUnderBadge(QPainter& painter, const QColor& color) {
    painter.save();
    QPainterPath open;
    open.addRect(QRectF(-1, -1, 26, 26));
    painter.setClipPath(open.subtracted(circle({18, 18}, 6)), Qt::IntersectClip);
    stroke(painter, color, calendarPage(), 1.8);
    painter.restore();
}

// The calendar with a clock over its lower right corner.
void calendarBadgeClock(QPainter& painter, const QColor& color) {
    calendarUnderBadge(painter, color);
    QPainterPath clock = circle({18, 18}, 4.5);
    clock.addPath(polyline({{18, 15.5}, {18, 18}, {19.8, 19}}));
    stroke(painter, color, clock, 1.5);
}

// The calendar with a plus over its lower right corner: a new calendar rule.
void calendarBadgePlus(QPainter& painter, const QColor& color) {
    calendarUnderBadge(painter, color);
    QPainterPath plus = polyline({{18, 14}, {18, 22}});
    plus.addPath(polyline({{14, 18}, {22, 18}}));
    stroke(painter, color, plus, 1.8);
}

// The calendar with a ringed exclamation mark over its lower right corner.
void calendarBadgeExclamation(QPainter& painter, const QColor& color) {
    calendarUnderBadge(painter, color);
    QPainterPath badge = circle({18, 18}, 4.5);
    badge.addPath(polyline({{18, 15.5}, {18, 18.3}}));
    badge.addPath(polyline({{18, 20.4}, {18, 20.5}}));
    stroke(painter, color, badge, 1.5);
}

// A prompt in a window: the chevron and the cursor line.
void terminal(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 4, 19, 16), 2.5);
    path.addPath(polyline({{6.5, 9}, {9.5, 12}, {6.5, 15}}));
    path.addPath(polyline({{12, 15.5}, {17, 15.5}}));
    stroke(painter, color, path, 1.8);
}

// An open-ended spanner lying diagonally.
void wrench(QPainter& painter, const QColor& color) {
    QPainterPath head = circle({16.5, 7.5}, 5);
    QTransform turn;
    turn.translate(16.5, 7.5).rotate(45).translate(-16.5, -7.5);
    head = head.subtracted(turn.map(roundedRect(QRectF(15, 1, 3, 6.5), 0.5)));
    QPainterPath handle;
    handle.addPolygon(QTransform().translate(12, 12).rotate(45).map(QPolygonF(QRectF(-1.8, -1, 3.6, 13))));
    handle.closeSubpath();
    fill(painter, color, head.united(handle));
}

void chevronLeft(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{15, 6}, {9, 12}, {15, 18}}));
}

// A square with an arrow leaving it by the upper right corner: opens elsewhere.
void arrowUpRightSquare(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(3.5, 3.5, 17, 17), 3);
    path.addPath(polyline({{9, 15}, {15, 9}}));
    path.addPath(polyline({{10, 9}, {15, 9}, {15, 14}}));
    stroke(painter, color, path, 1.8);
}

// A wand with three small stars over its tip.
void wandAndStars(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{3.5, 20.5}, {14, 10}}), 2.2);
    const auto star = [](QPointF centre, double radius) {
        const double waist = radius * 0.3;
        return polygon({centre + QPointF(0, -radius), centre + QPointF(waist, -waist), centre + QPointF(radius, 0),
                        centre + QPointF(waist, waist), centre + QPointF(0, radius), centre + QPointF(-waist, waist),
                        centre + QPointF(-radius, 0), centre + QPointF(-waist, -waist)});
    };
    fill(painter, color, star({17.5, 6.5}, 4));
    fill(painter, color, star({10, 4}, 2.5));
    fill(painter, color, star({20, 14.5}, 2.5));
}

// A circle open at the top right, its end an arrowhead turning clockwise.
void arrowClockwise(QPainter& painter, const QColor& color) {
    stroke(painter, color, arc({12, 12.5}, 8, 70, 300));
    fill(painter, color, polygon({{12.5, 1.5}, {18.5, 4.8}, {12.5, 8.2}}));
}

// The same circle turning the other way.
void arrowCounterclockwise(QPainter& painter, const QColor& color) {
    painter.save();
    painter.setTransform(QTransform(-1, 0, 0, 1, 24, 0), true);
    arrowClockwise(painter, color);
    painter.restore();
}

void plusCircle(QPainter& painter, const QColor& color) {
    QPainterPath path = circle({12, 12}, 9);
    path.addPath(polyline({{12, 7.5}, {12, 16.5}}));
    path.addPath(polyline({{7.5, 12}, {16.5, 12}}));
    stroke(painter, color, path, 1.8);
}

void plus(QPainter& painter, const QColor& color) {
    QPainterPath path = polyline({{12, 4.5}, {12, 19.5}});
    path.addPath(polyline({{4.5, 12}, {19.5, 12}}));
    stroke(painter, color, path, 2);
}

// A solid bell struck through.
void bellSlashFill(QPainter& painter, const QColor& color) {
    QPainterPath body;
    body.moveTo(4, 17.5);
    body.lineTo(20, 17.5);
    body.cubicTo(18, 15.5, 18, 13, 18, 10);
    body.cubicTo(18, 6, 15.5, 3.5, 12, 3.5);
    body.cubicTo(8.5, 3.5, 6, 6, 6, 10);
    body.cubicTo(6, 13, 6, 15.5, 4, 17.5);
    body.addPath(circle({12, 19.5}, 2.2));
    fill(painter, color, body);
    stroke(painter, color, polyline({{3, 2.5}, {21, 21.5}}), 1.8);
}

// Two sheets, one over the other.
void docOnDoc(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(8, 7, 12, 15), 2);
    path.addPath(polyline({{5, 17}, {4, 17}, {4, 2.5}, {14, 2.5}, {14, 4}}));
    stroke(painter, color, path, 1.7);
}

// An open box and an arrow into it (`down`) or out of it.
void boxAndArrow(QPainter& painter, const QColor& color, bool down) {
    QPainterPath path = polyline({{8, 9}, {4.5, 9}, {4.5, 21}, {19.5, 21}, {19.5, 9}, {16, 9}});
    path.addPath(polyline({{12, 2.5}, {12, 15}}));
    path.addPath(down ? polyline({{8, 11}, {12, 15}, {16, 11}}) : polyline({{8, 6.5}, {12, 2.5}, {16, 6.5}}));
    stroke(painter, color, path, 1.7);
}

void squareAndArrowDown(QPainter& painter, const QColor& color) { boxAndArrow(painter, color, true); }
void squareAndArrowUp(QPainter& painter, const QColor& color) { boxAndArrow(painter, color, false); }

void envelope(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 5, 19, 14), 2);
    path.addPath(polyline({{3.5, 6.5}, {12, 13}, {20.5, 6.5}}));
    stroke(painter, color, path, 1.7);
}

}  // namespace pelmox::symbols::settings_glyphs

namespace pelmox::symbols {

std::span<const Entry> settingsSymbols() {
    using namespace settings_glyphs;
    static constexpr Entry table[] = {
        {"paintbrush", paintbrush},
        {"chart.bar", chartBar},
        {"bell", bell},
        {"calendar", calendar},
        {"location", location},
        {"calendar.badge.clock", calendarBadgeClock},
        {"calendar.badge.exclamationmark", calendarBadgeExclamation},
        {"terminal", terminal},
        {"wrench", wrench},
        {"chevron.left", chevronLeft},
        {"arrow.up.right.square", arrowUpRightSquare},
        {"wand.and.stars", wandAndStars},
        {"arrow.clockwise", arrowClockwise},
        {"arrow.counterclockwise", arrowCounterclockwise},
        {"plus.circle", plusCircle},
        {"plus", plus},
        {"calendar.badge.plus", calendarBadgePlus},
        {"location.circle", locationCircle},
        {"bell.slash.fill", bellSlashFill},
        {"doc.on.doc", docOnDoc},
        {"square.and.arrow.down", squareAndArrowDown},
        {"square.and.arrow.up", squareAndArrowUp},
        {"envelope", envelope},
    };
    return table;
}

}  // namespace pelmox::symbols
