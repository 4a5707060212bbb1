/*
 * Lays out static text for canvases through a cache: one overload derives a key, font and colour
 * from plain values and passes them to the other, which builds the label in the callback it gives
 * the cache.
 */
#include "Views/Drawing/CanvasLabelCache.h"

#include <algorithm>
#include <cmath>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

// The cache is given nothing but the key to look up, so labels that differ in text, font, colour
// or width need different keys.
const LaidLabel& resolvedLabel(CanvasLabelCache& cache, const std::string& key,
                               std::string_view text, const QFont& font, const QColor& color,
                               double measureWidth) {
    return cache.resolved(key, [&] {
        LaidLabel label;
        label.font = font;
        label.color = color;
        label.text.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        label.text.setTextFormat(Qt::PlainText);
        label.text.setPerformanceHint(QStaticText::AggressiveCaching);
        label.text.prepare(QTransform(), font);
        label.size = label.text.size();
        // The measuring box bounds the text; only a text wider than it wraps. A laid-out width
        // would report the box's width, not the text's, and throw centred labels off.
        if (std::isfinite(measureWidth) && measureWidth > 0 && label.size.width() > measureWidth) {
            // With a width of 80, text 60 wide keeps its 60, while text 100 wide is wrapped and
            // reported as 80 by its wrapped height. A zero, negative or non-finite width sets no
            // bound.
            label.text.setTextWidth(measureWidth);
            label.text.prepare(QTransform(), font);
            label.size = QSizeF(measureWidth, label.text.size().height());
        }
        return label;
    });
}

const LaidLabel& resolvedLabel(CanvasLabelCache& cache, std::string_view text, double size,
                               FontWeight weight, const Color& color, double multiplier,
                               bool dark, double measureWidth, double measureHeight) {
    // The measuring height takes part in the key alone and does not limit the layout.
    const std::string key = canvasTextKey(
        {text, size, weight, color, multiplier, dark, measureWidth, measureHeight});
    const QFont font = scaledSystemFont(size, weight, FontDesign::standard, multiplier);
    return resolvedLabel(cache, key, text, font,
                         resolvedColor(color, dark ? Appearance::dark : Appearance::light),
                         measureWidth);
}

}  // namespace pelmox
