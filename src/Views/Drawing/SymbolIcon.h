#pragma once

#include <string_view>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace pelmox {

// The application's symbols: small drawings of our own, known by name ("bolt.fill",
// "checkmark", ...). Each is drawn on a 24 x 24 grid and scaled to the rectangle it is given.
// Add a symbol by adding its drawing to the table in SymbolIcon.cpp.

// Every known name, in the table's order.
const std::vector<std::string_view>& symbolNames();

// Draws symbol `name` into `rect` with `color` (already resolved); false for an unknown name,
// which draws nothing.
bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

// The symbol as an icon for buttons, menus and actions, drawn in the application palette's text
// colour at paint time (the disabled text colour for a disabled icon), so it follows light and
// dark. A null icon for an unknown name.
QIcon SymbolIcon(std::string_view name);

}  // namespace pelmox
