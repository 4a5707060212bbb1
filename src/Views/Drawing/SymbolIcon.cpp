/*
 * Looks up a symbol name in a table built on first use and paints its drawing on a 24-unit grid
 * fitted to the asked rectangle. The path helpers at the top are what the drawing functions of the
 * symbol families are made of. SymbolIcon() and symbolPixmap() both end in drawSymbol(): the
 * icon's engine repaints at each requested size, while the pixmap is drawn once in a fixed colour.
 * An unknown name travels as a null drawing and ends in the fallback.
 */
#include "Views/Drawing/SymbolIcon.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "Views/Drawing/SymbolDrawing.h"

namespace pelmox {
namespace symbols {

void stroke(QPainter& painter, const QColor& color, const QPainterPath& path, double width) {
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fill(QPainter& painter, const QColor& color, const QPainterPath& path) {
    // The path's own rule: QPainterPath's set operations leave even-odd outlines whose holes
    // the winding rule would fill in again.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

// Closing the subpath gives a stroked outline a proper join at its first corner instead of two
// loose caps.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    return path;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath circle(QPointF center, double radius) {
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

// Angles are Qt's: degrees counterclockwise from three o'clock. A start of 180 with a sweep of 180
// runs from the left end through the bottom to the right. Without arcMoveTo() the path would begin
// with a line from the origin.
QPainterPath arc(QPointF center, double radius, double startDeg, double sweepDeg) {
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.arcMoveTo(box, startDeg);
    path.arcTo(box, startDeg, sweepDeg);
    return path;
}

void drawFallback(QPainter& painter, const QColor& color) {
    stroke(painter, color, roundedRect(QRectF(4, 4, 16, 16), 3.5), 1.5);
    fill(painter, color, circle({12, 12}, 2));
}

}  // namespace symbols

namespace {

// Both members hold views, not copies, so the characters of each entry's name must live as long as
// the program.
struct Registry {
    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, symbols::Drawing> drawings;
};

const Registry& registry() {
    // Built once, on the first lookup; the order of the families here is the order of
    // symbolNames().
    static const Registry built = [] {
        Registry r;
        for (const auto family : {symbols::controlSymbols(), symbols::powerSymbols(), symbols::deviceSymbols(),
                                  symbols::dashboardSymbols(), symbols::settingsSymbols(), symbols::metricSymbols(),
                                  symbols::onboardingSymbols()}) {
            for (const auto& entry : family) {
                // A name listed twice keeps its first drawing.
                if (r.drawings.emplace(entry.name, entry.draw).second) r.names.push_back(entry.name);
            }
        }
        return r;
    }();
    return built;
}

symbols::Drawing findDrawing(std::string_view name) {
    const auto& drawings = registry().drawings;
    const auto found = drawings.find(name);
    return found == drawings.end() ? nullptr : found->second;
}

// Paints the symbol at every size an icon is asked for, in the palette's colours of that moment.
class SymbolIconEngine final : public QIconEngine {
  public:
    explicit SymbolIconEngine(std::string name) : name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        // Selected and active icons take the same colour as normal ones.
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

const std::vector<std::string_view>& symbolNames() { return registry().names; }

bool hasSymbol(std::string_view name) { return findDrawing(name) != nullptr; }

bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    const symbols::Drawing drawing = findDrawing(name);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred square of the rectangle, 24 grid units across.
    const double side = std::min(rect.width(), rect.height());
    // Translating before scaling keeps the offset in the rectangle's own units. For a 100 × 48
    // rectangle at the origin, side is 48, the offset (26, 0) and the scale 2, so grid point (12,
    // 12) lands on the centre (50, 24).
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    if (drawing) {
        drawing(painter, color);
    } else {
        symbols::drawFallback(painter, color);
    }
    painter.restore();
    return drawing != nullptr;
}

// QIcon takes ownership of the engine, and the engine copies the name, so the caller's view may
// end after this call.
QIcon SymbolIcon(std::string_view name) { return QIcon(new SymbolIconEngine(std::string(name))); }

QPixmap symbolPixmap(std::string_view name, const QColor& color, int side) {
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbol(painter, name, QRectF(0, 0, side * 2, side * 2), color);
    painter.end();
    // Set after drawing: a painter opened on a pixmap of ratio 2 would double its coordinates
    // again. A side of 16 is drawn on 32 × 32 pixels and then laid out as 16 points.
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

}  // namespace pelmox
