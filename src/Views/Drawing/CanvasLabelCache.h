#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QStaticText>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/CanvasTextCache.h"

namespace pelmox {

// A label laid out once for a canvas that redraws every frame.
struct LaidLabel {
    QStaticText text;
    QFont font;
    QColor color;
    QSizeF size;
};

using CanvasLabelCache = CanvasTextCache<LaidLabel>;

// The label in the system font at `size` × `multiplier` and `weight`, in `color` resolved for the
// appearance, measured within `measureWidth` × `measureHeight`; laid out on the first request.
const LaidLabel& resolvedLabel(CanvasLabelCache& cache, std::string_view text, double size,
                               FontWeight weight, const Color& color, double multiplier,
                               bool dark, double measureWidth, double measureHeight);

// Laid out in an explicit font (the key must name everything that differs).
const LaidLabel& resolvedLabel(CanvasLabelCache& cache, const std::string& key,
                               std::string_view text, const QFont& font, const QColor& color,
                               double measureWidth);

}  // namespace pelmox
