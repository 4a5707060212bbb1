#pragma once

#include <optional>
#include <vector>

#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// A Canvas that paints nothing and keeps where each drawing may reach: its shape's bounds grown
// by the stroke and a pixel of edge smoothing, within the clip of the moment. A view asks it
// which parts of itself a drawing touches, to repaint those alone. Text, whose extent is not
// measured here, makes the whole canvas count (`unbounded`).
class BoundsCanvas final : public Canvas {
  public:
    explicit BoundsCanvas(Appearance appearance = Appearance::light) : appearance_(appearance) {}

    // One rectangle a drawing, in drawing order; none for a drawing wholly clipped away.
    const std::vector<CanvasRect>& areas() const { return areas_; }
    bool unbounded() const { return unbounded_; }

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
    void saveState() override;
    void restoreState() override;
    void clipToRect(CanvasRect rect) override;
    void clipToPath(const CanvasPath& path) override;

  private:
    // Adds `rect` grown by `reach` on every side, within the clip.
    void add(std::optional<CanvasRect> rect, double reach);
    void clip(std::optional<CanvasRect> rect);

    Appearance appearance_;
    std::vector<CanvasRect> areas_;
    bool unbounded_ = false;
    std::optional<CanvasRect> clip_;  // none: unclipped
    bool clippedAway_ = false;
    std::vector<std::pair<std::optional<CanvasRect>, bool>> saved_;
};

// The bounds of a path's points and control points (a cubic lies within its control points);
// none for an empty path.
std::optional<CanvasRect> controlPointBounds(const CanvasPath& path);

}  // namespace pelmox
