#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

class CanvasPath;

// Drawing without Qt. A view's presenter draws into a Canvas; widgets hand it a QPainter-backed
// one (Views/Drawing/QPainterCanvas.h), tests a recording one (ViewModels/Drawing/RecordingCanvas.h).
//
// Units are points. y grows downwards from the top-left corner of the view. Angles are degrees,
// counterclockwise as seen on screen, 0 pointing right and 90 pointing up. Colours stay tokens
// until the canvas resolves them against its appearance.

struct CanvasPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

struct CanvasSize {
    double width = 0;
    double height = 0;
    bool operator==(const CanvasSize&) const = default;
};

struct CanvasRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CanvasRect&) const = default;
};

// Where a stroke of `lineWidth` centred on its path must run so that it lies wholly inside
// `bounds`: the rectangle inset by half the width on every side.
inline CanvasRect insetForInnerStroke(CanvasRect bounds, double lineWidth) {
    const double half = lineWidth / 2;
    return {bounds.x + half, bounds.y + half, bounds.width - lineWidth, bounds.height - lineWidth};
}

enum class LineCap { butt, round };
enum class LineJoin { miter, round };

// Points drawn, then points skipped, from the start of each path (phase 0).
struct Dash {
    double on = 0;
    double off = 0;
    bool operator==(const Dash&) const = default;
};

struct StrokeStyle {
    Color color;
    double opacity = 1;  // multiplies the colour's own alpha
    double width = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
    std::optional<Dash> dash = std::nullopt;  // solid without
    bool operator==(const StrokeStyle&) const = default;
};

// A font by size and weight in the application's own typeface; the canvas picks the real font.
// `bold` asks for at least the bold weight whatever `weight` says.
struct CanvasFont {
    double pixelSize = 13;
    bool bold = false;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool monospacedDigit = false;
    double tracking = 0;  // extra points between characters
    bool operator==(const CanvasFont&) const = default;
};

// One colour of a gradient at `location` (0 at the start, 1 at the end); `opacity` multiplies the
// colour's own alpha.
struct ColorStop {
    double location = 0;
    Color color;
    double opacity = 1;
    bool operator==(const ColorStop&) const = default;
};

// Linear from `start` to `end`, or radial around `start` from `startRadius` to `endRadius`;
// beyond its ends a gradient keeps its end colours.
struct CanvasGradient {
    enum class Kind { linear, radial };
    Kind kind = Kind::linear;
    CanvasPoint start;
    CanvasPoint end;
    double startRadius = 0;
    double endRadius = 0;
    std::vector<ColorStop> stops;
    bool operator==(const CanvasGradient&) const = default;

    static CanvasGradient linear(CanvasPoint start, CanvasPoint end, std::vector<ColorStop> stops) {
        return {Kind::linear, start, end, 0, 0, std::move(stops)};
    }
    static CanvasGradient radial(CanvasPoint center, double startRadius, double endRadius,
                                 std::vector<ColorStop> stops) {
        return {Kind::radial, center, center, startRadius, endRadius, std::move(stops)};
    }
};

// Vertical measures of a font, all positive, in points.
struct CanvasFontMetrics {
    double ascent = 0;
    double descent = 0;
    double capHeight = 0;
};

// Text measurement, apart from drawing so that a widget can size itself without painting.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // Advance width of UTF-8 `text`.
    virtual double textWidth(std::string_view text, const CanvasFont& font) const = 0;
    virtual CanvasFontMetrics fontMetrics(const CanvasFont& font) const = 0;
};

class Canvas : public TextMeasure {
  public:
    // What colour tokens resolve against.
    virtual Appearance appearance() const = 0;

    // The arc of the circle around `center` from `startDeg` to `endDeg`, turning clockwise or
    // counterclockwise from the start.
    virtual void strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg,
                           bool clockwise, const StrokeStyle& style) = 0;
    virtual void strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) = 0;
    virtual void strokeRoundedRect(CanvasRect rect, double cornerRadius,
                                   const StrokeStyle& style) = 0;
    // UTF-8 `text` whose baseline starts at `baselineOrigin`.
    virtual void drawText(std::string_view text, CanvasPoint baselineOrigin,
                          const CanvasFont& font, const Color& color) = 0;
    // An image the widget supplies by name, scaled into `rect`; nothing when it has none.
    virtual void drawImage(std::string_view name, CanvasRect rect) = 0;

    virtual void strokePath(const CanvasPath& path, const StrokeStyle& style) = 0;
    // Antialiased, non-zero winding rule.
    virtual void fillPath(const CanvasPath& path, const Color& color, double opacity) = 0;
    virtual void fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) = 0;
    // A symbol of the application's symbol registry by name, in `color` at `opacity`, as the
    // largest square centred in `rect`.
    virtual void drawSymbol(std::string_view name, CanvasRect rect, const Color& color,
                            double opacity) = 0;
    // One area given as `pieces` that meet only along straight seams and overlap nowhere, filled
    // as fillPath fills their union. Rasterisers take a long outline far faster in pieces; seams
    // on whole device pixels leave no trace.
    virtual void fillPieces(const std::vector<CanvasPath>& pieces, const Color& color, double opacity) = 0;

    // What `draw` draws on this canvas, which must depend on nothing but `key`, `size` and the
    // canvas's appearance: the area `size` at the origin, kept by a canvas that can lay the same
    // picture again in a later paint (a chart's background and grid) instead of drawing it afresh.
    virtual void drawReusable(std::string_view key, CanvasSize size, const std::function<void(Canvas&)>& draw) {
        (void)key;
        (void)size;
        draw(*this);
    }

    // What `draw` draws within `area` (in this canvas's coordinates), which must depend on
    // nothing but `key`, the area's size, where the area's corner falls within a device pixel
    // and the canvas's appearance: kept by a canvas that can lay the same picture again at the
    // same place or another (a shape that only moves) instead of drawing it afresh. Nothing
    // outside `area` is drawn.
    virtual void drawReusableAt(std::string_view key, CanvasRect area, const std::function<void(Canvas&)>& draw) {
        (void)key;
        (void)area;
        draw(*this);
    }

    // The clip stack: saveState keeps the current clip, clipToRect narrows it, restoreState
    // returns to the kept one. Calls pair up within one drawing.
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    virtual void clipToRect(CanvasRect rect) = 0;
    virtual void clipToPath(const CanvasPath& path) = 0;
};

}  // namespace pelmox
