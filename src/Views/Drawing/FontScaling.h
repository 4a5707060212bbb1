#pragma once

#include <QFont>

#include "ViewModels/Drawing/ScaledFont.h"

class QWidget;

namespace pelmox {

// The application's fonts in Qt. No typeface is shipped: the standard and rounded designs are
// the application font; monospaced is the system's fixed font when the font database counts it
// as fixed pitch, else a family it does; serif is DejaVu Serif where installed, else the
// family fontconfig gives for "serif".
// Sizes are points, which are logical pixels here, rounded to whole pixels.

// The font of `size` × `multiplier` points; for text drawn straight onto a canvas, where the
// caller knows the multiplier.
QFont scaledSystemFont(double size, FontWeight weight, FontDesign design, double multiplier);

// The display serif at `size` points, not scaled: "Fraunces" when installed (asked once per
// process), otherwise the system's serif design.
QFont serifDisplayFont(double size, FontWeight weight);

// `spec` scaled for `typeSize` and the user's multiplier.
QFont scaledFont(const FontSpec& spec, DynamicTypeSize typeSize, double userMultiplier);

// `spec` scaled for the environment `widget` sits in (HostEnvironment.h).
QFont scaledFont(const FontSpec& spec, const QWidget& widget);

// Gives `widget` the font `spec` at the size of its environment and keeps it there: re-applied
// when the widget moves into another window (polish, parent change, show) and whenever its
// host's type size or text scale changes. Calling it again replaces the spec.
void setScaledFont(QWidget& widget, const FontSpec& spec);

// Re-applies every font set with setScaledFont on `root` and below.
void refreshScaledFonts(QWidget& root);

}  // namespace pelmox
