#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// The pieces the symbols of SymbolIcon.h are drawn with: every drawing works on a 24 × 24 grid
// with a 2-unit round pen.
namespace pelmox::symbols {

using Drawing = std::function<void(QPainter&, const QColor&)>;
using NamedDrawing = std::pair<std::string_view, Drawing>;

void strokePath(QPainter& painter, const QColor& color, const QPainterPath& path);
void fillPath(QPainter& painter, const QColor& color, const QPainterPath& path);
QPainterPath polygonPath(std::initializer_list<QPointF> points);

// A battery lying on its side, its cell filled to `fraction` (0 to 1) less `cutout`.
void batteryLevel(QPainter& painter, const QColor& color, double fraction, const QPainterPath& cutout = {});

// The symbols of the dashboard's card badges and toolbar.
const std::vector<NamedDrawing>& dashboardSymbols();

}  // namespace pelmox::symbols
