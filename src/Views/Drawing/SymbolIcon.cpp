#include "Views/Drawing/SymbolIcon.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPixmap>
#include <QtMath>

namespace pelmox {
namespace {

using Drawing = std::function<void(QPainter&, const QColor&)>;

// Strokes with the symbols' 2-unit round pen.
void strokePath(QPainter& painter, const QColor& color, const QPainterPath& path) {
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fillPath(QPainter& painter, const QColor& color, const QPainterPath& path) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

QPainterPath polygonPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath boltPath() {
    return polygonPath({{13.5, 2}, {4.5, 13.5}, {11, 13.5}, {9.5, 22}, {19.5, 9.5}, {12.5, 9.5}});
}

void boltFill(QPainter& painter, const QColor& color) { fillPath(painter, color, boltPath()); }

void checkmark(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(4.5, 12.5);
    path.lineTo(9.5, 17.5);
    path.lineTo(19.5, 6.5);
    strokePath(painter, color, path);
}

void xmark(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(6, 6);
    path.lineTo(18, 18);
    path.moveTo(18, 6);
    path.lineTo(6, 18);
    strokePath(painter, color, path);
}

// Eight teeth on a ring around a hole; a wider hole makes the outlined gear.
QPainterPath gearPath(double holeRadius) {
    QPainterPath teeth;
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        turn.translate(12, 12).rotate(tooth * 45.0);
        teeth.addPolygon(turn.map(QPolygonF(QRectF(-2, -10.5, 4, 5))));
    }
    QPainterPath ring;
    ring.addEllipse(QPointF(12, 12), 7.5, 7.5);
    QPainterPath hole;
    hole.addEllipse(QPointF(12, 12), holeRadius, holeRadius);
    return teeth.united(ring).subtracted(hole);
}

void gearshape(QPainter& painter, const QColor& color) { fillPath(painter, color, gearPath(3)); }

void gear(QPainter& painter, const QColor& color) { fillPath(painter, color, gearPath(4.5)); }

void power(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.arcMoveTo(QRectF(4, 4.5, 16, 16), 55);
    path.arcTo(QRectF(4, 4.5, 16, 16), 55, -290);
    path.moveTo(12, 2.5);
    path.lineTo(12, 11);
    strokePath(painter, color, path);
}

void grid(QPainter& painter, const QColor& color) {
    QPainterPath path;
    for (const QPointF& corner : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5),
                                  QPointF(13.5, 13.5)}) {
        path.addRoundedRect(QRectF(corner, QSizeF(6.5, 6.5)), 1.5, 1.5);
    }
    strokePath(painter, color, path);
}

void battery(QPainter& painter, const QColor& color) {
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 7, 17, 10), 2.5, 2.5);
    strokePath(painter, color, body);
    fillPath(painter, color, [] {
        QPainterPath inner;
        inner.addRoundedRect(QRectF(5, 9.5, 12, 5), 1, 1);
        inner.addRoundedRect(QRectF(20.5, 10, 2, 4), 1, 1);
        return inner;
    }());
}

void warning(QPainter& painter, const QColor& color) {
    QPainterPath triangle;
    triangle.moveTo(12, 3);
    triangle.lineTo(22, 20.5);
    triangle.lineTo(2, 20.5);
    triangle.closeSubpath();
    strokePath(painter, color, triangle);
    QPainterPath mark;
    mark.moveTo(12, 9.5);
    mark.lineTo(12, 14);
    mark.moveTo(12, 17.5);
    mark.lineTo(12, 17.6);
    strokePath(painter, color, mark);
}

void infoCircle(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 9.5, 9.5);
    path.moveTo(12, 11);
    path.lineTo(12, 17);
    path.moveTo(12, 7.5);
    path.lineTo(12, 7.6);
    strokePath(painter, color, path);
}

void chevron(QPainter& painter, const QColor& color, bool down) {
    QPainterPath path;
    if (down) {
        path.moveTo(6, 9);
        path.lineTo(12, 15);
        path.lineTo(18, 9);
    } else {
        path.moveTo(9, 6);
        path.lineTo(15, 12);
        path.lineTo(9, 18);
    }
    strokePath(painter, color, path);
}

// A clock face whose rim is an arrow turning back (counterclockwise), with its hands.
void clockArrowCirclepath(QPainter& painter, const QColor& color) {
    const QRectF rim(3, 3, 18, 18);
    QPainterPath path;
    path.arcMoveTo(rim, 150);
    path.arcTo(rim, 150, -300);
    path.moveTo(12, 7.5);
    path.lineTo(12, 12);
    path.lineTo(15.5, 14);
    strokePath(painter, color, path);
    // The arrowhead at the rim's open end, pointing along the turn.
    fillPath(painter, color, polygonPath({{1.4, 5.9}, {7, 9.1}, {2.3, 11.2}}));
}

// A disc with a ring cut out of it: the MagSafe connector seen from its end.
void circleCircleFill(QPainter& painter, const QColor& color) {
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    QPainterPath ring;
    ring.addEllipse(QPointF(12, 12), 6.5, 6.5);
    QPainterPath centre;
    centre.addEllipse(QPointF(12, 12), 4.5, 4.5);
    fillPath(painter, color, disc.subtracted(ring).united(centre));
}

// The filled bolt turned on its side.
void boltHorizontalFill(QPainter& painter, const QColor& color) {
    QTransform turn;
    turn.translate(12, 12).rotate(90).translate(-12, -12);
    fillPath(painter, color, turn.map(boltPath()));
}

// A cluster of three four-pointed stars: something new to try.
void sparkles(QPainter& painter, const QColor& color) {
    const auto star = [](QPointF centre, double radius) {
        const double waist = radius * 0.28;
        return polygonPath({centre + QPointF(0, -radius), centre + QPointF(waist, -waist), centre + QPointF(radius, 0),
                            centre + QPointF(waist, waist), centre + QPointF(0, radius), centre + QPointF(-waist, waist),
                            centre + QPointF(-radius, 0), centre + QPointF(-waist, -waist)});
    };
    fillPath(painter, color, star({10, 13}, 8.5));
    fillPath(painter, color, star({19, 5}, 4));
    fillPath(painter, color, star({19.5, 19.5}, 3));
}

// A USB-C plug on its cable.
void cableConnector(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(6.5, 2.5, 11, 9), 2.5, 2.5);
    path.moveTo(10, 6.5);
    path.lineTo(14, 6.5);
    path.addRect(QRectF(9.5, 11.5, 5, 4));
    path.moveTo(12, 15.5);
    path.lineTo(12, 21.5);
    strokePath(painter, color, path);
}

// The power sign in a circle.
void powerCircle(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 10, 10);
    const QRectF arc(7, 7.5, 10, 10);
    path.arcMoveTo(arc, 55);
    path.arcTo(arc, 55, -290);
    path.moveTo(12, 6);
    path.lineTo(12, 11.5);
    strokePath(painter, color, path);
}

// The warning triangle filled, its mark cut out.
void warningFill(QPainter& painter, const QColor& color) {
    const QPainterPath triangle = polygonPath({{12, 2.5}, {22.5, 21}, {1.5, 21}});
    QPainterPath mark;
    mark.addRoundedRect(QRectF(11, 8.5, 2, 6.5), 1, 1);
    mark.addEllipse(QPointF(12, 17.8), 1.2, 1.2);
    fillPath(painter, color, triangle.subtracted(mark));
}

// A battery half full: the outline, its terminal and the left half filled.
void batteryHalf(QPainter& painter, const QColor& color) {
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 7, 17, 10), 2.5, 2.5);
    strokePath(painter, color, body);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(5, 9.5, 6.5, 5), 1, 1);
    inner.addRoundedRect(QRectF(20.5, 10, 2, 4), 1, 1);
    fillPath(painter, color, inner);
}

// The outline of `path` stroked `width` wide with round ends: what a filled symbol cuts out.
QPainterPath strokeOutline(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath disc() {
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 10, 10);
    return path;
}

// A disc with two bars cut out of it.
void pauseCircleFill(QPainter& painter, const QColor& color) {
    QPainterPath bars;
    bars.addRoundedRect(QRectF(8.5, 7.5, 2.5, 9), 1, 1);
    bars.addRoundedRect(QRectF(13, 7.5, 2.5, 9), 1, 1);
    fillPath(painter, color, disc().subtracted(bars));
}

// A disc with the bolt on its side cut out of it.
void boltHorizontalCircleFill(QPainter& painter, const QColor& color) {
    QTransform shrink;
    shrink.translate(12, 12).rotate(90).scale(0.62, 0.62).translate(-12, -12);
    fillPath(painter, color, disc().subtracted(shrink.map(boltPath())));
}

// A disc with a tick cut out of it.
void checkmarkCircleFill(QPainter& painter, const QColor& color) {
    QPainterPath tick;
    tick.moveTo(7.5, 12.5);
    tick.lineTo(10.5, 15.5);
    tick.lineTo(16.5, 8.5);
    fillPath(painter, color, disc().subtracted(strokeOutline(tick, 2.2)));
}

// The bolt with a small exclamation mark beside it: charging that cannot keep up.
void boltBadgeExclamationFill(QPainter& painter, const QColor& color) {
    QTransform shift;
    shift.translate(-2.5, 0);
    fillPath(painter, color, shift.map(boltPath()));
    QPainterPath mark;
    mark.addRoundedRect(QRectF(19, 3, 2.4, 11), 1.2, 1.2);
    mark.addEllipse(QPointF(20.2, 18.5), 1.5, 1.5);
    fillPath(painter, color, mark);
}

// The bolt with a small clock beside it: charging that waits.
void boltBadgeClockFill(QPainter& painter, const QColor& color) {
    QTransform shift;
    shift.translate(-3, 0);
    fillPath(painter, color, shift.map(boltPath()));
    QPainterPath face;
    face.addEllipse(QPointF(18, 17), 5, 5);
    QPainterPath hands;
    hands.moveTo(18, 14.5);
    hands.lineTo(18, 17);
    hands.lineTo(19.8, 18);
    fillPath(painter, color, face.subtracted(strokeOutline(hands, 1.4)));
}

// An octagon with a cross cut out of it: an error.
void xmarkOctagonFill(QPainter& painter, const QColor& color) {
    const QPainterPath octagon =
        polygonPath({{8, 2}, {16, 2}, {22, 8}, {22, 16}, {16, 22}, {8, 22}, {2, 16}, {2, 8}});
    QPainterPath cross;
    cross.moveTo(8.5, 8.5);
    cross.lineTo(15.5, 15.5);
    cross.moveTo(15.5, 8.5);
    cross.lineTo(8.5, 15.5);
    fillPath(painter, color, octagon.subtracted(strokeOutline(cross, 2.2)));
}

// An arrow down onto a line.
void arrowDownToLine(QPainter& painter, const QColor& color) {
    QPainterPath path;
    path.moveTo(12, 3);
    path.lineTo(12, 15.5);
    path.moveTo(6.5, 10.5);
    path.lineTo(12, 16);
    path.lineTo(17.5, 10.5);
    path.moveTo(5, 20.5);
    path.lineTo(19, 20.5);
    strokePath(painter, color, path);
}

void stopFill(QPainter& painter, const QColor& color) {
    QPainterPath square;
    square.addRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
    fillPath(painter, color, square);
}

// Two arrows chasing each other round a circle: something is being redone.
void arrowTriangleCirclepath(QPainter& painter, const QColor& color) {
    const QPointF centre(12, 12);
    const double radius = 7.5;
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    for (const double start : {100.0, 280.0}) {
        const double sweep = 120;
        path.arcMoveTo(ring, start);
        path.arcTo(ring, start, sweep);
        // The head at the arc's end, pointing along the turn (Qt's angles run counterclockwise,
        // y grows downwards).
        const double end = qDegreesToRadians(start + sweep);
        const QPointF tip = centre + QPointF(std::cos(end), -std::sin(end)) * radius;
        const QPointF along(-std::sin(end), -std::cos(end));
        const QPointF across(along.y(), -along.x());
        fillPath(painter, color,
                 polygonPath({tip + along * 3.2, tip - along * 1.2 + across * 3.2, tip - along * 1.2 - across * 3.2}));
    }
    strokePath(painter, color, path);
}

const std::vector<std::pair<std::string_view, Drawing>>& symbolTable() {
    static const std::vector<std::pair<std::string_view, Drawing>> table{
        {"bolt.fill", boltFill},
        {"checkmark", checkmark},
        {"xmark", xmark},
        {"gearshape.fill", gearshape},
        {"gear", gear},
        {"power", power},
        {"square.grid.2x2", grid},
        {"battery.75", battery},
        {"exclamationmark.triangle", warning},
        {"info.circle", infoCircle},
        {"sparkles", sparkles},
        {"chevron.down", [](QPainter& painter, const QColor& color) { chevron(painter, color, true); }},
        {"chevron.right", [](QPainter& painter, const QColor& color) { chevron(painter, color, false); }},
        {"clock.arrow.circlepath", clockArrowCirclepath},
        {"circle.circle.fill", circleCircleFill},
        {"bolt.horizontal.fill", boltHorizontalFill},
        {"cable.connector", cableConnector},
        {"power.circle", powerCircle},
        {"exclamationmark.triangle.fill", warningFill},
        {"arrow.triangle.2.circlepath", arrowTriangleCirclepath},
        {"battery.50", batteryHalf},
        {"pause.circle.fill", pauseCircleFill},
        {"bolt.horizontal.circle.fill", boltHorizontalCircleFill},
        {"checkmark.circle.fill", checkmarkCircleFill},
        {"bolt.badge.exclamationmark.fill", boltBadgeExclamationFill},
        {"bolt.badge.clock.fill", boltBadgeClockFill},
        {"xmark.octagon.fill", xmarkOctagonFill},
        {"arrow.down.to.line", arrowDownToLine},
        {"stop.fill", stopFill},
    };
    return table;
}

const Drawing* findDrawing(std::string_view name) {
    for (const auto& [symbol, drawing] : symbolTable()) {
        if (symbol == name) return &drawing;
    }
    return nullptr;
}

// Paints the symbol at every size an icon is asked for, in the palette's colours of that moment.
class SymbolIconEngine final : public QIconEngine {
  public:
    explicit SymbolIconEngine(std::string name) : name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        const QColor color = mode == QIcon::Disabled
                                 ? palette.color(QPalette::Disabled, QPalette::WindowText)
                                 : palette.color(QPalette::Active, QPalette::WindowText);
        drawSymbol(*painter, name_, rect, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(name_); }
    QString key() const override { return QStringLiteral("pelmox.symbol"); }

  private:
    std::string name_;
};

}  // namespace

const std::vector<std::string_view>& symbolNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const auto& entry : symbolTable()) all.push_back(entry.first);
        return all;
    }();
    return names;
}

bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    const Drawing* drawing = findDrawing(name);
    if (drawing == nullptr) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred square of the rectangle, 24 grid units across.
    const double side = std::min(rect.width(), rect.height());
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    (*drawing)(painter, color);
    painter.restore();
    return true;
}

QIcon SymbolIcon(std::string_view name) {
    if (findDrawing(name) == nullptr) return {};
    return QIcon(new SymbolIconEngine(std::string(name)));
}

}  // namespace pelmox
