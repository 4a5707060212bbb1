#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/CanvasTextCache.h"

namespace pelmox {

// A text of the hero canvas laid out once: its font and the size it measured within its box.
struct HeroTextEntry {
    CanvasFont font;
    double width = 0;   // measured, at most the box's width
    double height = 0;  // one line: ascent + descent
    double ascent = 0;
    bool overflows = false;  // wider than its box: drawn clipped to it
    std::string fitted;      // for a text cut to its box: its start and "…"; empty otherwise
};

// The hero's memo of laid-out texts and symbols, kept by the hero for as long as it lives; it
// empties itself once it holds more than 512 entries. `misses` counts the texts measured.
struct HeroTextCache {
    CanvasTextCache<HeroTextEntry> entries;
    std::uint64_t misses = 0;
};

// Which side of a text or badge its anchor point holds.
enum class TextAnchor { leading, center, trailing };

// The shortest decimal form of a number in the hero's cache keys ("1.0", "10.5").
std::string keyNumber(double value);
std::string keyFlag(bool value);

// The hero's canvas text operations: every caption, value, label and symbol is looked up in the
// text cache under a key that carries every input of its look, and measured only on a miss, so
// a steady frame measures nothing. Text sizes follow the text-scale multiplier except the
// fixed-size pills and badges. One per frame, main thread only.
class HeroCanvasText {
  public:
    HeroCanvasText(Canvas& canvas, HeroTextCache& cache, double textScale)
        : canvas_(canvas), cache_(cache), textScale_(textScale) {}

    Canvas& canvas() const { return canvas_; }
    double textScale() const { return textScale_; }
    bool dark() const { return isDark(canvas_.appearance()); }

    // `text` in the system font of `size` × the text scale, centred vertically on `at.y`; its
    // left edge at `at.x`, or its centre or right edge there for a centre or trailing anchor.
    // Measured within `maxW` (400 without) × `maxH`; a text wider than `maxW` is cut at a
    // character and ends in "…", so it never runs past its room. Returns the rectangle the text
    // covers.
    CanvasRect txt(std::string_view text, double size, FontWeight weight, const Color& color, CanvasPoint at,
                   TextAnchor anchor, std::optional<double> maxW = std::nullopt, double maxH = 50);

    // The registry's symbol `name` at `size` × the text scale (at most 30 points), centred on `at`.
    // Returns the symbol's rectangle.
    CanvasRect drawIcon(std::string_view name, CanvasPoint at, double size, const Color& color);

    // A small tinted pill holding `text` at 10 points whatever the text scale: beige for a
    // held device (`holdState` wins), grey for `reversed`, else electric blue. `x` is the left
    // edge, or the centre when `centered`; `y` the vertical centre. Returns the pill's rectangle.
    CanvasRect drawDevicePill(std::string_view text, double x, double y, bool reversed, bool holdState,
                          bool centered);

    // The entry under `key`, measuring `text` in `font` within `boxWidth` × `boxHeight` on a miss.
    const HeroTextEntry& resolved(const std::string& key, std::string_view text, const CanvasFont& font,
                                  double boxWidth, double boxHeight);
    // The entry under `key` for `text` fitted into `boxWidth`: measured whole, and when wider
    // than the box, its longest start with "…" that fits (`fitted`).
    const HeroTextEntry& fitted(const std::string& key, std::string_view text, const CanvasFont& font,
                                double boxWidth, double boxHeight);
    // Draws a resolved text into `rect` (its top at rect.y), clipped to the rectangle when the
    // text is wider than its box.
    void draw(std::string_view text, const HeroTextEntry& entry, CanvasRect rect, const Color& color);
    // Draws a resolved text centred on `center` at its measured size.
    void drawCentered(std::string_view text, const HeroTextEntry& entry, CanvasPoint center, const Color& color);

  private:
    Canvas& canvas_;
    HeroTextCache& cache_;
    double textScale_;
};

// `text` cut to `maxChars` user-perceived characters, the last one an ellipsis when it was longer.
std::string truncate(std::string_view text, std::size_t maxChars);

}  // namespace pelmox
