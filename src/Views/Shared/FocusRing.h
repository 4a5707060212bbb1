#pragma once

#include <QRectF>

#include "Platform/Values/Color.h"

class QPainter;
class QWidget;

namespace pelmox {

// The ring a control draws while it has keyboard focus: the accent colour, `focusRingWidth`
// points wide, lying just inside `rect` with the control's own corner radius. Every focusable
// control of the application draws it, so a person using the keyboard always sees where they are.
inline constexpr double focusRingWidth = 2;

void paintFocusRing(QPainter& painter, const QRectF& rect, double cornerRadius, Appearance appearance);

// A ring of another width or strength, for a group of controls that draw theirs alike (the
// dashboard toolbar's: 1.5 points at 0.8 of the accent colour, 1 point inside the control).
struct FocusRingStyle {
    double width = focusRingWidth;
    double opacity = 1;
    double inset = focusRingWidth / 2;
    double cornerRadius = 0;
};
void paintFocusRing(QPainter& painter, const QRectF& rect, const FocusRingStyle& style, Appearance appearance);

// Draws the ring around `widget` when it has focus.
void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double cornerRadius);

}  // namespace pelmox
