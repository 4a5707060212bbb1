
#include <QPainter>

#include "Views/Drawing/SymbolDrawing.h"

// The dashboard's symbols on the 24 × 24 grid: the card badges and the toolbar's flask.
namespace pelmox::symbols {
namespace {

// A full battery with a bolt cut out of its cell.
void batteryBolt(QPainter& painter, const QColor& color) {
    battery(painter, color, 1, polygon({{12, 8}, {8.5, 12.5}, {11, 12.5}, {10, 16}, {13.5, 11.5}, {11, 11.5}}));
}

// A heartbeat trace in a rounded frame.
void waveformRectangle(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 4, 19, 16), 3, 3);
    path.moveTo(5.5, 12);
    path.lineTo(8.5, 12);
    path.lineTo(10.5, 8);
    path.lineTo(13, 16);
    path.lineTo(15, 10.5);
    path.lineTo(16, 12);
    path.lineTo(18.5, 12);
    stroke(painter, color, path);
}

// A panel above a slider with its knob.
void sliderBelowRectangle(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 3, 18, 10), 2.5, 2.5);
    path.moveTo(3, 19);
    path.lineTo(21, 19);
    stroke(painter, color, path);
    QPainterPath knob;
    knob.addEllipse(QPointF(9, 19), 2.8, 2.8);
    fill(painter, color, knob);
}

// A plug: two prongs, the filled body, the cable.
void powerplugFill(QPainter& painter, const QColor& color) {
    QPainterPath prongs;
    prongs.moveTo(9, 2.5);
    prongs.lineTo(9, 8);
    prongs.moveTo(15, 2.5);
    prongs.lineTo(15, 8);
    prongs.moveTo(12, 16);
    prongs.lineTo(12, 21.5);
    stroke(painter, color, prongs);
    QPainterPath body;
    body.addRoundedRect(QRectF(5.5, 7.5, 13, 9), 3, 3);
    fill(painter, color, body);
}

// Three layers, the top one filled.
void squareStack3dUpFill(QPainter& painter, const QColor& color) {
    fill(painter, color, polygon({{12, 2.5}, {21.5, 7.5}, {12, 12.5}, {2.5, 7.5}}));
    QPainterPath lower;
    lower.moveTo(2.5, 12);
    lower.lineTo(12, 17);
    lower.lineTo(21.5, 12);
    lower.moveTo(2.5, 16.5);
    lower.lineTo(12, 21.5);
    lower.lineTo(21.5, 16.5);
    stroke(painter, color, lower);
}

void flameFill(QPainter& painter, const QColor& color) {
    QPainterPath flame;
    flame.moveTo(12, 2);
    flame.cubicTo(12.5, 7, 19, 9.5, 19, 15);
    flame.cubicTo(19, 19, 16, 22, 12, 22);
    flame.cubicTo(8, 22, 5, 19, 5, 15);
    flame.cubicTo(5, 12, 7, 10, 8.5, 8.5);
    flame.cubicTo(8.5, 11, 9.5, 12.5, 10.5, 12.5);
    flame.cubicTo(10.5, 8.5, 11.5, 5.5, 12, 2);
    fill(painter, color, flame);
}

// A rounded square with a heart cut out of it.
void heartTextSquareFill(QPainter& painter, const QColor& color) {
    QPainterPath square;
    square.addRoundedRect(QRectF(2.5, 2.5, 19, 19), 4.5, 4.5);
    QPainterPath heart;
    heart.moveTo(12, 17.5);
    heart.cubicTo(5.5, 13.5, 6, 7.5, 9.3, 7.5);
    heart.cubicTo(10.8, 7.5, 11.6, 8.5, 12, 9.3);
    heart.cubicTo(12.4, 8.5, 13.2, 7.5, 14.7, 7.5);
    heart.cubicTo(18, 7.5, 18.5, 13.5, 12, 17.5);
    fill(painter, color, square.subtracted(heart));
}

// Two axes and a line climbing across them.
void chartLineUptrend(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(3.5, 3);
    path.lineTo(3.5, 20.5);
    path.lineTo(21, 20.5);
    path.moveTo(7, 16);
    path.lineTo(11, 11);
    path.lineTo(14, 13.5);
    path.lineTo(20, 6);
    stroke(painter, color, path);
}

// A conical flask with its liquid line.
void flask(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(8, 3);
    path.lineTo(16, 3);
    path.moveTo(9.5, 3);
    path.lineTo(9.5, 9.5);
    path.lineTo(4.2, 18.8);
    path.quadTo(3.3, 20.8, 5.5, 20.8);
    path.lineTo(18.5, 20.8);
    path.quadTo(20.7, 20.8, 19.8, 18.8);
    path.lineTo(14.5, 9.5);
    path.lineTo(14.5, 3);
    path.moveTo(6.8, 15);
    path.lineTo(17.2, 15);
    stroke(painter, color, path);
}

}  // namespace

std::span<const Entry> dashboardSymbols() {
    static constexpr Entry drawings[]{
        {"waveform.path.ecg.rectangle", waveformRectangle},
        {"battery.100.bolt", batteryBolt},
        {"slider.horizontal.below.rectangle", sliderBelowRectangle},
        {"powerplug.fill", powerplugFill},
        {"square.stack.3d.up.fill", squareStack3dUpFill},
        {"flame.fill", flameFill},
        {"heart.text.square.fill", heartTextSquareFill},
        {"chart.line.uptrend.xyaxis", chartLineUptrend},
        {"flask", flask},
    };
    return drawings;
}

}  // namespace pelmox::symbols
