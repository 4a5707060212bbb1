#pragma once

#include <string_view>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace pelmox {

// The symbol registry: the one place a view turns a symbol name ("cpu", "battery.75percent",
// "cable.connector", ...) into a picture. Every symbol is a simple drawing of our own on a
// 24 × 24 grid, in one colour (the caller's tint), scaled to the square it is drawn in. A name
// the registry does not know draws a neutral fallback (a rounded square with a dot), so outside
// data naming a symbol (a device's icon hint) never leaves a hole or draws something misleading.
//
// Add a symbol by adding its drawing to the table of its family in SymbolDrawings*.cpp
// (controls, power, devices); its name then appears in symbolNames() and the gallery's sheet.
// Names are looked up exactly (case-sensitive). Every function here is for the GUI thread.

// Every known name: the controls, then power, then devices, each in its table's order.
const std::vector<std::string_view>& symbolNames();

// Whether `name` has a drawing of its own.
bool hasSymbol(std::string_view name);

// Draws symbol `name` in `color` (already resolved, alpha included) as the largest square
// centred in `rect`; the fallback for an unknown name. The painter's state is kept. Returns
// hasSymbol(name).
bool drawSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

// The symbol as an icon for buttons, menus and actions, drawn in the application palette's text
// colour at paint time (the disabled text colour for a disabled icon), so it follows light and
// dark. An unknown name gives the fallback's icon.
QIcon SymbolIcon(std::string_view name);

// The symbol in one fixed colour, `side` points square, drawn at twice the pixels for sharp edges.
QPixmap symbolPixmap(std::string_view name, const QColor& color, int side);

}  // namespace pelmox
