#include "ViewModels/Drawing/TextFitting.h"

#include <algorithm>
#include <cmath>

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

constexpr std::string_view ellipsis = "…";

bool fits(std::string_view text, const CanvasFont& font, double maxWidth, const TextMeasure& measure) {
    return measure.textWidth(text, font) <= maxWidth + 1e-9;
}

// Byte offsets at which a character starts, and the end.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries{0};
    for (std::size_t index = 0; index < text.size();) {
        index += std::max<std::size_t>(1, utf8SequenceLength(text, index));
        boundaries.push_back(std::min(index, text.size()));
    }
    return boundaries;
}

// The longest start of `text` that fits with "…" after it (binary search over characters).
std::string elided(std::string_view text, const CanvasFont& font, double maxWidth, const TextMeasure& measure) {
    const auto boundaries = characterBoundaries(text);
    std::size_t low = 0, high = boundaries.size() - 1;  // characters kept
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        std::string candidate(text.substr(0, boundaries[middle]));
        candidate += ellipsis;
        if (fits(candidate, font, maxWidth, measure)) low = middle;
        else high = middle - 1;
    }
    std::string result(text.substr(0, boundaries[low]));
    while (!result.empty() && result.back() == ' ') result.pop_back();
    return result + std::string(ellipsis);
}

}  // namespace

FittedText shrinkThenElide(std::string_view text, const CanvasFont& font, double maxWidth,
                           const TextMeasure& measure, double minimumScaleFactor) {
    if (!std::isfinite(maxWidth) || maxWidth < 0) maxWidth = 0;
    if (fits(text, font, maxWidth, measure)) return {std::string(text), font};
    const double scale = std::isfinite(minimumScaleFactor) ? std::clamp(minimumScaleFactor, 0.0, 1.0) : 1.0;
    CanvasFont smallest = font;
    smallest.pixelSize = font.pixelSize * scale;
    const double widthAtSize = measure.textWidth(text, font);
    if (scale < 1.0 && widthAtSize > 0) {
        // Width grows about linearly with the size: try the size that should fit, then step down
        // to the smallest allowed in case rounding of the real font makes it a little wider.
        CanvasFont shrunk = font;
        shrunk.pixelSize = std::max(smallest.pixelSize, font.pixelSize * maxWidth / widthAtSize);
        for (int step = 0; step < 8 && shrunk.pixelSize >= smallest.pixelSize; ++step) {
            if (fits(text, shrunk, maxWidth, measure)) return {std::string(text), shrunk};
            shrunk.pixelSize = std::max(smallest.pixelSize, shrunk.pixelSize * 0.97);
            if (shrunk.pixelSize == smallest.pixelSize && step > 0) break;
        }
        if (fits(text, smallest, maxWidth, measure)) return {std::string(text), smallest};
    }
    return {elided(text, smallest, maxWidth, measure), smallest};
}

std::size_t firstThatFits(const std::vector<std::string>& alternatives, const CanvasFont& font,
                          double maxWidth, const TextMeasure& measure) {
    if (alternatives.empty()) return 0;
    for (std::size_t index = 0; index < alternatives.size(); ++index) {
        if (fits(alternatives[index], font, maxWidth, measure)) return index;
    }
    return alternatives.size() - 1;
}

}  // namespace pelmox
