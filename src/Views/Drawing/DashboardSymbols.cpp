
#include <QPainter>

#include "Views/Drawing/SymbolDrawing.h"

// The dashboard's symbols on the 24 × 24 grid: the card badges, the toolbar's flask and
// presets, and the preset sheet's buttons.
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

// Two stacked cells of a pack, filled, with the seam between them cut out.
void cylinderSplitFill(QPainter& painter, const QColor& color) {
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 3, 14, 18), 6, 3.5);
    QPainterPath seam;
    seam.addRect(QRectF(5, 11.25, 14, 1.5));
    fill(painter, color, body.subtracted(seam));
}

// A heartbeat trace.
void waveformECG(QPainter& painter, const QColor& color) {
    stroke(painter, color, polyline({{2.5, 12}, {7, 12}, {9.5, 6}, {13, 18.5}, {15.5, 9.5}, {17, 12}, {21.5, 12}}));
}

// A block of battery cells with a bolt cut out of its face.
void boltBatteryBlockFill(QPainter& painter, const QColor& color) {
    QPainterPath block;
    block.addRoundedRect(QRectF(3, 6, 18, 14), 2.5, 2.5);
    block.addRect(QRectF(6, 4, 3, 2.5));
    block.addRect(QRectF(15, 4, 3, 2.5));
    block.setFillRule(Qt::WindingFill);
    const QPainterPath bolt = polygon({{13, 8}, {8.5, 13.5}, {11.5, 13.5}, {10.5, 18}, {15.5, 12}, {12.5, 12}});
    fill(painter, color, block.simplified().subtracted(bolt));
}

// Three overlapping cards: the layout presets.
void rectangle3Group(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 8, 16), 2, 2);
    path.addRoundedRect(QRectF(13, 4, 8, 7), 2, 2);
    path.addRoundedRect(QRectF(13, 13, 8, 7), 2, 2);
    stroke(painter, color, path);
}

// A pencil, point down-left.
void pencil(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(15.5, 4.5);
    path.lineTo(19.5, 8.5);
    path.lineTo(8.5, 19.5);
    path.lineTo(3.8, 20.2);
    path.lineTo(4.5, 15.5);
    path.closeSubpath();
    path.moveTo(13.2, 6.8);
    path.lineTo(17.2, 10.8);
    stroke(painter, color, path);
}

// A bin with its lid and handle.
void trash(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(3.5, 6);
    path.lineTo(20.5, 6);
    path.moveTo(9, 6);
    path.lineTo(9, 3.5);
    path.lineTo(15, 3.5);
    path.lineTo(15, 6);
    path.moveTo(5.5, 6);
    path.lineTo(6.8, 20.5);
    path.lineTo(17.2, 20.5);
    path.lineTo(18.5, 6);
    path.moveTo(10, 10);
    path.lineTo(10, 17);
    path.moveTo(14, 10);
    path.lineTo(14, 17);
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
        {"rectangle.3.group", rectangle3Group},
        {"pencil", pencil},
        {"trash", trash},
        {"cylinder.split.1x2.fill", cylinderSplitFill},
        {"waveform.path.ecg", waveformECG},
        {"bolt.batteryblock.fill", boltBatteryBlockFill},
    };
    return drawings;
}

}  // namespace pelmox::symbols
