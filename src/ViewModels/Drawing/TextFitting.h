#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// Text that must stay on one line in a given width, the way every chart and card fits its
// labels: first the font shrinks, then the text is elided. Measured through a `TextMeasure`, so
// the same rules serve a canvas scene and a widget (QtTextMeasure).

struct FittedText {
    std::string text;  // the text itself, or its start followed by "…"
    CanvasFont font;   // the font it fits in, at most the requested size
    bool operator==(const FittedText&) const = default;
};

// `text` in `font` when it fits `maxWidth`; else in the largest size down to
// `minimumScaleFactor` × the size (0...1) at which it fits; else, at that smallest size, cut at
// a character boundary and ended with "…" (just "…" when nothing more fits). A non-finite or
// negative width fits nothing.
FittedText shrinkThenElide(std::string_view text, const CanvasFont& font, double maxWidth,
                           const TextMeasure& measure, double minimumScaleFactor = 1.0);

// The index of the first of `alternatives` (longest first, by convention) that fits `maxWidth`
// in `font`; the last index when none does (0 for an empty list).
std::size_t firstThatFits(const std::vector<std::string>& alternatives, const CanvasFont& font,
                          double maxWidth, const TextMeasure& measure);

}  // namespace pelmox
