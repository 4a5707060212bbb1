/*
 * Turns drawing calls into rectangles instead of pixels. Strokes, fills, images and symbols are
 * reduced to a bounding box that goes through add, which grows it, cuts it to the current clip and
 * appends it to the areas. The clip calls narrow that same clip, and saveState and restoreState
 * push and pop it. Text leaves no rectangle and only raises the unbounded flag, so a caller has to
 * check that flag before relying on the areas.
 */
#include "ViewModels/Drawing/BoundsCanvas.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

constexpr double kSmoothing = 1;  // edge smoothing reaches a pixel past a shape

// How far a stroke reaches past its path: half its width, a miter join's spike as far as its
// limit lets it.
double strokeReach(const StrokeStyle& style) {
    const double half = style.width / 2;
    // At width 2 and limit 10 a miter join may reach 10 from the path, a round one 1. The max
    // keeps a limit below 1 from shrinking the reach under half the width.
    return style.join == LineJoin::miter ? half * std::max(1.0, style.miterLimit) : half;
}

std::optional<CanvasRect> intersected(const CanvasRect& a, const CanvasRect& b) {
    const double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    // Touching edges are no overlap: 0 to 10 against 10 to 20 gives none, not a rectangle of zero
    // width.
    if (right <= left || bottom <= top) return std::nullopt;
    return CanvasRect{left, top, right - left, bottom - top};
}

}  // namespace

std::optional<CanvasRect> controlPointBounds(const CanvasPath& path) {
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    const auto take = [&](CanvasPoint p) {
        // The first point sets all four edges; starting from the zeros would pull the origin into
        // the bounds.
        if (!any) {
            left = right = p.x;
            top = bottom = p.y;
            any = true;
            return;
        }
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    for (const auto& element : path.elements()) {
        // A close element carries a default point of (0, 0), which would stretch the bounds to the
        // origin.
        if (element.verb == CanvasPath::Verb::close) continue;
        take(element.to);
        if (element.verb == CanvasPath::Verb::cubic) {
            take(element.control1);
            take(element.control2);
        }
    }
    if (!any) return std::nullopt;
    return CanvasRect{left, top, right - left, bottom - top};
}

void BoundsCanvas::add(std::optional<CanvasRect> rect, double reach) {
    if (!rect || clippedAway_) return;
    const double grow = reach + kSmoothing;
    // Growing comes before clipping, so a flat line still covers an area and the growth never
    // passes the clip. A line from (10, 20) to (30, 20) with reach 1 becomes x 8, y 18, 24 wide
    // and 4 high.
    CanvasRect grown{rect->x - grow, rect->y - grow, rect->width + 2 * grow, rect->height + 2 * grow};
    if (clip_) {
        const auto within = intersected(grown, *clip_);
        if (!within) return;
        grown = *within;
    }
    areas_.push_back(grown);
}

void BoundsCanvas::clip(std::optional<CanvasRect> rect) {
    if (clippedAway_) return;
    if (!rect) {
        clippedAway_ = true;
        return;
    }
    if (!clip_) {
        clip_ = rect;
        return;
    }
    clip_ = intersected(*clip_, *rect);
    // An empty clip_ also stands for "unclipped", so the flag must record that nothing is left;
    // without it later drawings would count in full.
    if (!clip_) clippedAway_ = true;
}

double BoundsCanvas::textWidth(std::string_view text, const CanvasFont& font) const {
    // Counts bytes, not characters, at one pixelSize each: 5 bytes at size 13 give 65.
    return static_cast<double>(text.size()) * font.pixelSize;
}

CanvasFontMetrics BoundsCanvas::fontMetrics(const CanvasFont& font) const {
    return {.ascent = font.pixelSize, .descent = font.pixelSize / 4, .capHeight = font.pixelSize * 0.7};
}

void BoundsCanvas::strokeArc(CanvasPoint center, double radius, double, double, bool, const StrokeStyle& style) {
    // The angles are ignored: the whole circle's box is taken, which can be larger than the arc
    // needs.
    add(CanvasRect{center.x - radius, center.y - radius, 2 * radius, 2 * radius}, strokeReach(style));
}

void BoundsCanvas::strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) {
    add(CanvasRect{std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x), std::abs(to.y - from.y)},
        strokeReach(style));
}

void BoundsCanvas::strokeRoundedRect(CanvasRect rect, double, const StrokeStyle& style) {
    add(rect, strokeReach(style));
}

void BoundsCanvas::drawText(std::string_view, CanvasPoint, const CanvasFont&, const Color&) {
    if (!clippedAway_) unbounded_ = true;
}

void BoundsCanvas::drawImage(std::string_view, CanvasRect rect) { add(rect, 0); }

void BoundsCanvas::strokePath(const CanvasPath& path, const StrokeStyle& style) {
    add(controlPointBounds(path), strokeReach(style));
}

void BoundsCanvas::fillPath(const CanvasPath& path, const Color&, double) { add(controlPointBounds(path), 0); }

void BoundsCanvas::fillPathWithGradient(const CanvasPath& path, const CanvasGradient&) {
    add(controlPointBounds(path), 0);
}

void BoundsCanvas::drawSymbol(std::string_view, CanvasRect rect, const Color&, double) { add(rect, 0); }

void BoundsCanvas::fillPieces(const std::vector<CanvasPath>& pieces, const Color&, double) {
    // Each piece that has points adds its own area, so one call can add several.
    for (const auto& piece : pieces) add(controlPointBounds(piece), 0);
}

void BoundsCanvas::saveState() { saved_.emplace_back(clip_, clippedAway_); }

void BoundsCanvas::restoreState() {
    if (saved_.empty()) return;
    // The flag returns together with the clip, so drawings after a fully clipped section count
    // again.
    std::tie(clip_, clippedAway_) = saved_.back();
    saved_.pop_back();
}

void BoundsCanvas::clipToRect(CanvasRect rect) { clip(rect); }

void BoundsCanvas::clipToPath(const CanvasPath& path) { clip(controlPointBounds(path)); }

}  // namespace pelmox
