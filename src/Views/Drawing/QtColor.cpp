/*
 * Resolves colour tokens into Qt colours for a light or dark appearance, and derives that
 * appearance from a palette. A token becomes its RGBA variant, has its alpha scaled, then is
 * converted. The palette built here takes its text colours by the same route.
 */
#include "Views/Drawing/QtColor.h"

#include <algorithm>

#include <QWidget>

namespace pelmox {
namespace {

QColor toQColor(const RGBAColor& rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                            static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}

}  // namespace

Appearance appearanceOf(const QPalette& palette) {
    // HSL lightness decides: paletteFor's windows give about 0.12 (0x1e, dark) and 0.93 (0xec,
    // light), so its palettes map back to their own appearance.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark
                                                             : Appearance::light;
}

Appearance appearanceOf(const QWidget& widget) { return appearanceOf(widget.palette()); }

QColor resolvedColor(const Color& color, Appearance appearance, double opacity) {
    RGBAColor rgba = color.resolved(appearance);
    // QColor::fromRgbF rejects an alpha outside 0 to 1; 0.5 at opacity 0.5 gives 0.25.
    rgba.alpha = std::clamp(rgba.alpha * opacity, 0.0, 1.0);
    return toQColor(rgba);
}

QPalette paletteFor(Appearance appearance) {
    const bool dark = isDark(appearance);
    const QColor window = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xec, 0xec, 0xec);
    const QColor base = dark ? QColor(0x28, 0x28, 0x28) : QColor(0xff, 0xff, 0xff);
    const QColor text = resolvedColor(SystemColors::label(), appearance);
    const QColor dimmed = resolvedColor(SystemColors::secondaryLabel(), appearance);
    // Qt derives the roles not set below from this one colour.
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Must follow the calls above: setColor without a group overwrites the Disabled group too.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    return palette;
}

}  // namespace pelmox
