#pragma once

#include <QColor>
#include <QPalette>

#include "Platform/Values/Color.h"

class QWidget;

namespace pelmox {

// How colour tokens meet Qt. A widget keeps tokens (`Color`) and resolves them in its paint
// code against the appearance it is drawn in, so one widget serves light and dark without being
// rebuilt; it repaints on QEvent::PaletteChange.

// Dark when the palette's window colour is dark.
Appearance appearanceOf(const QPalette& palette);
Appearance appearanceOf(const QWidget& widget);

// The token's variant for `appearance`, its alpha multiplied by `opacity`.
QColor resolvedColor(const Color& color, Appearance appearance, double opacity = 1);

// A complete palette of the appearance, for windows that should not follow the system's (the
// gallery's fixtures, tests).
QPalette paletteFor(Appearance appearance);

}  // namespace pelmox
