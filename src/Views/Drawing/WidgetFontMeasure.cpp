/*
 * Measures text with Qt's floating-point font metrics, building for each call a copy of the held
 * font that differs only in its pixel size.
 */
#include "Views/Drawing/WidgetFontMeasure.h"

#include <QFontMetricsF>

#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtText.h"

namespace pelmox {

QFont WidgetFontMeasure::at(const CanvasFont& font) const {
    QFont sized = font_;
    sized.setPixelSize(fontPixelSize(font.pixelSize));
    return sized;
}

double WidgetFontMeasure::textWidth(std::string_view text, const CanvasFont& font) const {
    // The advance to where a following character would start, not the ink's width.
    return QFontMetricsF(at(font)).horizontalAdvance(qtext(text));
}

CanvasFontMetrics WidgetFontMeasure::fontMetrics(const CanvasFont& font) const {
    const QFontMetricsF metrics(at(font));
    return {metrics.ascent(), metrics.descent(), metrics.capHeight()};
}

}  // namespace pelmox
