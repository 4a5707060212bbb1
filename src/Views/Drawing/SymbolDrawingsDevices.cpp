#include <QPainter>

#include "Views/Drawing/SymbolDrawing.h"

// Symbols of peripherals: screens, input devices, audio, storage, networks and radios.
namespace pelmox::symbols::device_glyphs {

// A screen on a stand.
void display(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 3.5, 19, 13), 2);
    path.addPath(polyline({{12, 16.5}, {12, 20.5}}));
    path.addPath(polyline({{8, 20.5}, {16, 20.5}}));
    stroke(painter, color, path);
}

// Two rows of keys and a space bar in a flat case.
void keyboard(QPainter& painter, const QColor& color) {
    stroke(painter, color, roundedRect(QRectF(2, 6, 20, 12), 2));
    QPainterPath keys;
    for (const double x : {5.0, 8.5, 12.0, 15.5, 19.0}) {
        keys.addRect(QRectF(x - 0.9, 8.6, 1.8, 1.8));
        keys.addRect(QRectF(x - 0.9, 11.4, 1.8, 1.8));
    }
    keys.addRect(QRectF(7.5, 14.3, 9, 1.6));
    fill(painter, color, keys);
}

QPainterPath mouseBody() { return roundedRect(QRectF(6.5, 2.5, 11, 19), 5.5); }

// A smooth mouse with a seam down its front.
void magicMouse(QPainter& painter, const QColor& color) {
    QPainterPath path = mouseBody();
    path.addPath(polyline({{12, 5.5}, {12, 8.5}}));
    stroke(painter, color, path);
}

// A mouse with two buttons.
void computerMouse(QPainter& painter, const QColor& color) {
    QPainterPath path = mouseBody();
    path.addPath(polyline({{12, 2.5}, {12, 9.5}}));
    path.addPath(polyline({{6.5, 9.5}, {17.5, 9.5}}));
    stroke(painter, color, path);
}

// A trackpad with a fingertip resting on it.
void trackpad(QPainter& painter, const QColor& color) {
    stroke(painter, color, roundedRect(QRectF(2.5, 3.5, 16, 12), 2));
    stroke(painter, color, polyline({{13.5, 12.5}, {19.5, 21}}), 3.5);
    fill(painter, color, circle({13.5, 12.5}, 2.3));
}

// A phone: a tall rounded slab with the speaker slot at the top.
void iphone(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(7, 2.5, 10, 19), 2.5);
    path.addPath(polyline({{10.5, 5}, {13.5, 5}}));
    stroke(painter, color, path);
}

// A tablet: a wide rounded slab with the home dot below.
void ipad(QPainter& painter, const QColor& color) {
    stroke(painter, color, roundedRect(QRectF(4, 2.5, 16, 19), 2));
    fill(painter, color, circle({12, 19}, 0.9));
}

// Two earbuds with their stems.
void airpods(QPainter& painter, const QColor& color) {
    QPainterPath path = circle({7.5, 7}, 3.5);
    path.addPath(circle({16.5, 7}, 3.5));
    path.addPath(polyline({{9.5, 10}, {9.5, 19.5}}));
    path.addPath(polyline({{14.5, 10}, {14.5, 19.5}}));
    stroke(painter, color, path);
}

// A headband over two ear cups.
void headphones(QPainter& painter, const QColor& color) {
    stroke(painter, color, arc({12, 13}, 8.5, 180, -180));
    QPainterPath cups = roundedRect(QRectF(2.5, 13, 5, 8), 2);
    cups.addPath(roundedRect(QRectF(16.5, 13, 5, 8), 2));
    fill(painter, color, cups);
}

// One box wired to two below it.
void network(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(8.5, 2.5, 7, 5), 1);
    path.addPath(roundedRect(QRectF(2, 16.5, 7, 5), 1));
    path.addPath(roundedRect(QRectF(15, 16.5, 7, 5), 1));
    path.addPath(polyline({{12, 7.5}, {12, 12}}));
    path.addPath(polyline({{5.5, 16.5}, {5.5, 12}, {18.5, 12}, {18.5, 16.5}}));
    stroke(painter, color, path);
}

// A flat drive with its light.
void externalDrive(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 7, 19, 10), 2.5);
    path.addPath(polyline({{5.5, 12}, {10, 12}}));
    stroke(painter, color, path);
    fill(painter, color, circle({17.5, 12}, 1.3));
}

// A speaker sending out two waves.
void speakerWave(QPainter& painter, const QColor& color) {
    QPainterPath path = polygon({{2.5, 9.5}, {6.5, 9.5}, {11.5, 5}, {11.5, 19}, {6.5, 14.5}, {2.5, 14.5}});
    path.addPath(arc({12, 12}, 4, 50, -100));
    path.addPath(arc({12, 12}, 8, 50, -100));
    stroke(painter, color, path);
}

// A camera body with its viewfinder hump and lens.
void camera(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 7, 19, 13), 2.5);
    path.addPath(polyline({{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}}));
    path.addPath(circle({12, 13.5}, 3.5));
    stroke(painter, color, path);
}

// Paper going into a printer and coming out of it.
void printer(QPainter& painter, const QColor& color) {
    QPainterPath path = polyline({{7, 8}, {7, 3}, {17, 3}, {17, 8}});
    path.addPath(polyline({{7, 17}, {3, 17}, {3, 8}, {21, 8}, {21, 17}, {17, 17}}));
    path.addRect(QRectF(7, 13.5, 10, 7.5));
    stroke(painter, color, path);
}

// A card with its magnetic stripe.
void creditCard(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2.5, 5.5, 19, 13), 2);
    path.addPath(polyline({{2.5, 10}, {21.5, 10}}));
    path.addPath(polyline({{5.5, 15}, {10, 15}}));
    stroke(painter, color, path);
}

// Three arcs over a dot.
void wifi(QPainter& painter, const QColor& color) {
    const QPointF centre(12, 19);
    QPainterPath path;
    for (const double radius : {4.5, 9.0, 13.5}) path.addPath(arc(centre, radius, 45, 90));
    stroke(painter, color, path);
    fill(painter, color, circle(centre, 1.6));
}

// A game pad: a cross on the left, two buttons on the right.
void gameController(QPainter& painter, const QColor& color) {
    QPainterPath path = roundedRect(QRectF(2, 7, 20, 11), 5.5);
    path.addPath(polyline({{5, 12.5}, {9, 12.5}}));
    path.addPath(polyline({{7, 10.5}, {7, 14.5}}));
    stroke(painter, color, path);
    QPainterPath buttons = circle({16, 11}, 1.2);
    buttons.addPath(circle({18.5, 13.8}, 1.2));
    fill(painter, color, buttons);
}

// A dot sending waves to both sides: some other radio device.
void radiowaves(QPainter& painter, const QColor& color) {
    const QPointF centre(12, 12);
    QPainterPath path;
    for (const double radius : {5.0, 9.0}) {
        path.addPath(arc(centre, radius, 45, -90));
        path.addPath(arc(centre, radius, 135, 90));
    }
    stroke(painter, color, path);
    fill(painter, color, circle(centre, 2));
}

}  // namespace pelmox::symbols::device_glyphs

namespace pelmox::symbols {

std::span<const Entry> deviceSymbols() {
    using namespace device_glyphs;
    static constexpr Entry table[] = {
        {"display", display},
        {"keyboard", keyboard},
        {"magicmouse", magicMouse},
        {"computermouse", computerMouse},
        {"rectangle.and.hand.point.up.left", trackpad},
        {"trackpad", trackpad},
        {"airpods", airpods},
        {"airpodspro", airpods},
        {"iphone", iphone},
        {"ipad", ipad},
        {"headphones", headphones},
        {"network", network},
        {"externaldrive", externalDrive},
        {"speaker.wave.2", speakerWave},
        {"camera", camera},
        {"printer", printer},
        {"creditcard", creditCard},
        {"wifi", wifi},
        {"gamecontroller", gameController},
        {"dot.radiowaves.left.and.right", radiowaves},
    };
    return table;
}

}  // namespace pelmox::symbols
