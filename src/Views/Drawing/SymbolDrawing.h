#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace pelmox::symbols {

// What the symbol registry (SymbolIcon.h) is made of: each symbol is a function that draws it on
// a 24 × 24 grid in one colour; the registry scales the grid to the rectangle it is asked for.
// Grouped by family in SymbolDrawings*.cpp; a family's table lists its symbols in sheet order.

using Drawing = void (*)(QPainter& painter, const QColor& color);

struct Entry {
    std::string_view name;
    Drawing draw;
};

std::span<const Entry> controlSymbols();
std::span<const Entry> powerSymbols();
std::span<const Entry> deviceSymbols();
std::span<const Entry> dashboardSymbols();
std::span<const Entry> settingsSymbols();
std::span<const Entry> metricSymbols();
std::span<const Entry> onboardingSymbols();

// A battery lying on its side with its cap on the right, charged to `fraction` (0...1) of its
// inner width, less `cutout`.
void battery(QPainter& painter, const QColor& color, double fraction, const QPainterPath& cutout = {});

// The neutral symbol of a name the registry does not know: a rounded square with a dot.
void drawFallback(QPainter& painter, const QColor& color);

// The symbols' pen: `width` grid units, round caps and joins, no fill.
void stroke(QPainter& painter, const QColor& color, const QPainterPath& path, double width = 2);
// Filled with the path's own fill rule, no outline: a shape cut with subtracted() keeps its holes.
// A path of overlapping parts that must merge unites them (united()) or sets Qt::WindingFill.
void fill(QPainter& painter, const QColor& color, const QPainterPath& path);

QPainterPath polygon(std::initializer_list<QPointF> points);
// Open polyline through `points`.
QPainterPath polyline(std::initializer_list<QPointF> points);
QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath circle(QPointF center, double radius);
// The arc of the circle around `center` from `startDeg` sweeping `sweepDeg` (Qt's angles:
// counterclockwise on screen, 0 pointing right).
QPainterPath arc(QPointF center, double radius, double startDeg, double sweepDeg);

}  // namespace pelmox::symbols
