#include <QPainter>
#include <QTransform>

#include "Views/Drawing/SymbolDrawing.h"

// Symbols of batteries, chargers, cables and the chip.
namespace pelmox::symbols {

void battery(QPainter& painter, const QColor& color, double fraction, const QPainterPath& cutout) {
    stroke(painter, color, roundedRect(QRectF(2.5, 7, 17, 10), 2.5));
    QPainterPath inner = roundedRect(QRectF(20.5, 10, 2, 4), 1);
    constexpr double fullWidth = 12;
    if (fraction > 0) inner.addPath(roundedRect(QRectF(5, 9.5, fullWidth * fraction, 5), 1));
    fill(painter, color, cutout.isEmpty() ? inner : inner.subtracted(cutout));
}

}  // namespace pelmox::symbols

namespace pelmox::symbols::power_glyphs {

void batteryFull(QPainter& painter, const QColor& color) { battery(painter, color, 1); }
void batteryThreeQuarters(QPainter& painter, const QColor& color) { battery(painter, color, 0.75); }
void batteryHalf(QPainter& painter, const QColor& color) { battery(painter, color, 0.5); }
void batteryQuarter(QPainter& painter, const QColor& color) { battery(painter, color, 0.25); }
void batteryEmpty(QPainter& painter, const QColor& color) { battery(painter, color, 0); }

// A disc with a ring cut out of it: the MagSafe connector seen from its end.
void circleCircleFill(QPainter& painter, const QColor& color) {
    fill(painter, color, circle({12, 12}, 10).subtracted(circle({12, 12}, 6.5)).united(circle({12, 12}, 4.5)));
}

// A USB-C plug on its cable, plug up.
QPainterPath connectorPath() {
    QPainterPath path = roundedRect(QRectF(6.5, 2.5, 11, 9), 2.5);
    path.addPath(polyline({{10, 6.5}, {14, 6.5}}));
    path.addRect(QRectF(9.5, 11.5, 5, 4));
    path.addPath(polyline({{12, 15.5}, {12, 21.5}}));
    return path;
}

void cableConnector(QPainter& painter, const QColor& color) { stroke(painter, color, connectorPath()); }

// The plug turned to point left: a cable between two things, as hubs are drawn.
void cableConnectorHorizontal(QPainter& painter, const QColor& color) {
    QTransform turn;
    turn.translate(12, 12).rotate(-90).translate(-12, -12);
    stroke(painter, color, turn.map(connectorPath()));
}

// The plug struck through: nothing is plugged in.
void cableConnectorSlash(QPainter& painter, const QColor& color) {
    stroke(painter, color, connectorPath());
    stroke(painter, color, polyline({{3.5, 3.5}, {20.5, 20.5}}));
}

// A chip with three pins on each side and its die in the middle.
void cpu(QPainter& painter, const QColor& color) {
    QPainterPath pins;
    for (const double at : {9.0, 12.0, 15.0}) {
        pins.addPath(polyline({{at, 2.5}, {at, 5.5}}));
        pins.addPath(polyline({{at, 18.5}, {at, 21.5}}));
        pins.addPath(polyline({{2.5, at}, {5.5, at}}));
        pins.addPath(polyline({{18.5, at}, {21.5, at}}));
    }
    stroke(painter, color, pins, 1.5);
    stroke(painter, color, roundedRect(QRectF(5.5, 5.5, 13, 13), 2.5));
    fill(painter, color, roundedRect(QRectF(9, 9, 6, 6), 1));
}

}  // namespace pelmox::symbols::power_glyphs

namespace pelmox::symbols {

std::span<const Entry> powerSymbols() {
    using namespace power_glyphs;
    static constexpr Entry table[] = {
        {"battery.75", batteryFull},
        {"battery.100", batteryFull},
        {"battery.75percent", batteryThreeQuarters},
        {"battery.50percent", batteryHalf},
        {"battery.50", batteryHalf},
        {"battery.25percent", batteryQuarter},
        {"battery.0percent", batteryEmpty},
        {"circle.circle.fill", circleCircleFill},
        {"cable.connector", cableConnector},
        {"cable.connector.horizontal", cableConnectorHorizontal},
        {"cable.connector.slash", cableConnectorSlash},
        {"cpu", cpu},
    };
    return table;
}

}  // namespace pelmox::symbols
