/*
 * Declares a canvas that stores drawing calls as values for later inspection. Each kind of call
 * has its own struct, and `Operation` is the variant over them, so a single vector keeps calls of
 * different kinds in the order they came. Drawing code writes through the `Canvas` overrides; a
 * test then reads `operations` directly or picks out one kind with `all`.
 */
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {

// A Canvas that keeps every call, for tests of drawing code. Text measures are fixed and
// simple: every code point is `characterWidth` wide, and the metrics are `metrics`.
class RecordingCanvas final : public Canvas {
  public:
    struct Arc {
        CanvasPoint center;
        double radius;
        double startDeg;
        double endDeg;
        bool clockwise;
        StrokeStyle style;
    };
    struct Line {
        CanvasPoint from;
        CanvasPoint to;
        StrokeStyle style;
    };
    struct RoundedRect {
        CanvasRect rect;
        double cornerRadius;
        StrokeStyle style;
    };
    // Owns its string, so the entry stays valid after the caller's text is gone.
    struct Text {
        std::string text;
        CanvasPoint baselineOrigin;
        CanvasFont font;
        Color color;
    };
    struct Image {
        std::string name;
        CanvasRect rect;
    };
    struct StrokedPath {
        CanvasPath path;
        StrokeStyle style;
    };
    // Comes from `fillPath` and also from `fillPieces`.
    struct FilledPath {
        CanvasPath path;
        Color color;
        double opacity;
    };
    // A kind of its own, so `all<FilledPath>()` leaves gradient fills out.
    struct GradientFill {
        CanvasPath path;
        CanvasGradient gradient;
    };
    struct Symbol {
        std::string name;
        CanvasRect rect;
        Color color;
        double opacity;
    };
    // Clipping to a path; a rectangle given to `clipToRect` is recorded as `Clip` instead, so a
    // test must ask for the right kind.
    struct PathClip {
        CanvasPath path;
    };
    // Empty, as its place in the list is all it has to tell.
    struct Save {};
    struct Restore {};
    struct Clip {
        CanvasRect rect;
    };
    using Operation = std::variant<Arc, Line, RoundedRect, Text, Image, StrokedPath, FilledPath,
                                   GradientFill, Symbol, Save, Restore, Clip, PathClip>;

    explicit RecordingCanvas(Appearance appearance = Appearance::light)
        : appearance_(appearance) {}

    // Open to change by a test; a new value affects only widths measured from then on.
    double characterWidth = 7;
    CanvasFontMetrics metrics{.ascent = 12, .descent = 3, .capHeight = 9.5};
    // Grows with every drawing call and is not emptied by this class; clear it to look at a second
    // pass alone.
    std::vector<Operation> operations;

    // The recorded operations of one kind, in order.
    template <typename T>
    std::vector<T> all() const {
        // Returns copies, which stay valid when `operations` changes. `T` must be one of the
        // variant's types or this doesn't compile. For a line, a text and a line, `all<Line>()`
        // gives two entries and loses their position relative to the text.
        std::vector<T> found;
        for (const auto& operation : operations) {
            if (const auto* match = std::get_if<T>(&operation)) found.push_back(*match);
        }
        return found;
    }

    Appearance appearance() const override { return appearance_; }
    double textWidth(std::string_view text, const CanvasFont& font) const override;
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override;
    void strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg,
                   bool clockwise, const StrokeStyle& style) override;
    void strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) override;
    void strokeRoundedRect(CanvasRect rect, double cornerRadius, const StrokeStyle& style) override;
    void drawText(std::string_view text, CanvasPoint baselineOrigin, const CanvasFont& font,
                  const Color& color) override;
    void drawImage(std::string_view name, CanvasRect rect) override;
    void strokePath(const CanvasPath& path, const StrokeStyle& style) override;
    void fillPath(const CanvasPath& path, const Color& color, double opacity) override;
    void fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) override;
    void drawSymbol(std::string_view name, CanvasRect rect, const Color& color,
                    double opacity) override;
    // Recorded as one filled path of all the pieces, one subpath each.
    void fillPieces(const std::vector<CanvasPath>& pieces, const Color& color, double opacity) override;
    void saveState() override;
    void restoreState() override;
    void clipToRect(CanvasRect rect) override;
    void clipToPath(const CanvasPath& path) override;

  private:
    Appearance appearance_;
};

}  // namespace pelmox
