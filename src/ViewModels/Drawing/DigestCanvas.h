#pragma once

#include <cstdint>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// A Canvas that folds every drawing call, with the colours as its appearance resolves them, into
// one 64-bit digest, and passes each call on to another canvas when it has one. Two passes with
// the same digest drew the same thing, so a view that keeps a costly picture can tell whether a
// new pass would change it without painting. A reusable drawing counts by its key and area
// (what it draws depends on nothing else). Main thread only.
class DigestCanvas final : public Canvas {
  public:
    // How a colour and the opacity it is laid with count: as given, or as the 8-bit colour a
    // painter lays (a glow whose opacity drifts by less than a step draws the same pixels; a
    // text's colour too).
    enum class Inks { exact, eightBit };

    // Digests alone, measuring text with `measure`.
    DigestCanvas(const TextMeasure& measure, Appearance appearance, Inks inks = Inks::exact);
    // Digests what it passes on to `forward`, which also measures.
    explicit DigestCanvas(Canvas& forward, Inks inks = Inks::exact);

    std::uint64_t digest() const;

    // Places (points, corners, sizes, path coordinates) count by the nearest multiple of `step`
    // from here on, not exactly: a picture whose parts moved by less than about a step digests
    // as before. 0: exactly.
    void setPlaceStep(double step) { placeStep_ = step; }

    Appearance appearance() const override { return appearance_; }
    double textWidth(std::string_view text, const CanvasFont& font) const override;
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override;
    void strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg, bool clockwise,
                   const StrokeStyle& style) override;
    void strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) override;
    void strokeRoundedRect(CanvasRect rect, double cornerRadius, const StrokeStyle& style) override;
    void drawText(std::string_view text, CanvasPoint baselineOrigin, const CanvasFont& font,
                  const Color& color) override;
    void drawImage(std::string_view name, CanvasRect rect) override;
    void strokePath(const CanvasPath& path, const StrokeStyle& style) override;
    void fillPath(const CanvasPath& path, const Color& color, double opacity) override;
    void fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) override;
    void drawSymbol(std::string_view name, CanvasRect rect, const Color& color, double opacity) override;
    void fillPieces(const std::vector<CanvasPath>& pieces, const Color& color, double opacity) override;
    void drawReusable(std::string_view key, CanvasSize size, const std::function<void(Canvas&)>& draw) override;
    void drawReusableAt(std::string_view key, CanvasRect area, const std::function<void(Canvas&)>& draw) override;
    void saveState() override;
    void restoreState() override;
    void clipToRect(CanvasRect rect) override;
    void clipToPath(const CanvasPath& path) override;

    // Folds values that are not drawing calls but decide what is drawn (a moving part's cable).
    void add(std::uint64_t value);
    void add(double value);
    void add(std::string_view text);
    void add(CanvasPoint point);
    void add(const Color& color);

  private:
    // A coordinate or size: by the place step when there is one.
    void addPlace(double place);
    void add(CanvasRect rect);
    void add(const StrokeStyle& style);
    void add(const CanvasFont& font);
    void add(const CanvasPath& path);
    void addInk(const Color& color, double opacity);

    const TextMeasure& measure_;
    Canvas* forward_ = nullptr;
    Appearance appearance_;
    Inks inks_ = Inks::exact;
    double placeStep_ = 0;
    std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

}  // namespace pelmox
