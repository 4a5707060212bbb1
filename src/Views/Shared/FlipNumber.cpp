/*
 * Animates a changing text with two sets of cells, those present and those rolling out, each cell
 * with its own start time. setValue turns the difference between old and new slots into entering
 * and leaving cells; painting then derives each cell's look from `now` and changes no state. The
 * times passed to setValue, paint and isAnimating must therefore come from the same clock.
 */
#include "Views/Shared/FlipNumber.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtText.h"

namespace pelmox {
namespace {

constexpr double flipRotation = 60;
constexpr double flipBlur = 1.2;
// Pixels per blur radius of a flipping digit's layer.
constexpr double kFlipPixelsPerRadius = 1.5;
constexpr double perspective = 0.6;

// Share of an entering cell's way in, `elapsed` seconds after its start.
double entrySpring(double elapsed) {
    // A fresh spring per call keeps no state between frames: it rests at 0, aims at 1 from time 0
    // and is read at `elapsed`.
    SpringMotion spring(0.5, 0.88);
    spring.settle(0);
    spring.retarget(1, 0);
    return spring.value(elapsed);
}

// The timing curve with control points (0.33, 0) and (0.67, 1) at `x` in [0, 1].
double easeInOut(double x) {
    auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // The curve gives x and y through a parameter t, so t is first found from x by bisection,
    // which works because x rises with t. Forty halvings narrow the range to about 1e-12. For x =
    // 0.5, t is 0.5 and the result is 0.5.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(mid, 0.33, 0.67) < x ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, 0, 1);
}

}  // namespace

void FlipNumber::setValue(const std::string& value, double now, bool reduceMotion) {
    auto token = [this] { return nextToken_++; };
    if (!seeded_) {
        // The first text stands in place at once: its cells are not animated.
        seeded_ = true;
        slots_ = seededFlipSlots(value, token);
        cells_.clear();
        for (std::size_t i = 0; i < slots_.size(); ++i) cells_.push_back({slots_[i], i, now, true, false});
        return;
    }
    const auto updated = updatedFlipSlots(slots_, value, token);
    std::erase_if(leaving_, [&](const Cell& c) { return !c.animated || now >= c.start + removalTime(); });
    std::vector<Cell> cells;
    for (const auto& cell : cells_) {
        const bool kept = cell.position < updated.size() && updated[cell.position] == cell.slot;
        if (kept || reduceMotion) continue;
        // Later positions start in the future: with the default stagger of 0.028, position 3
        // begins 0.084 seconds after the change, and lookOf shows it at rest until then.
        leaving_.push_back({cell.slot, cell.position, now + timing_.stagger * cell.position, false, true});
    }
    for (std::size_t i = 0; i < updated.size(); ++i) {
        const auto old = std::find_if(cells_.begin(), cells_.end(),
                                      [&](const Cell& c) { return c.slot == updated[i]; });
        if (old != cells_.end()) {
            // Copied with its start time, so a roll still under way continues instead of starting
            // again.
            cells.push_back(*old);
        } else {
            cells.push_back({updated[i], i, now + flipDelay(i, timing_.stagger), true, !reduceMotion});
        }
    }
    slots_ = updated;
    cells_ = std::move(cells);
}

FlipNumber::Look FlipNumber::lookOf(const Cell& cell, double now) const {
    if (!cell.animated) return {};
    const double elapsed = now - cell.start;
    if (cell.entering) {
        const double f = elapsed <= 0 ? 0 : entrySpring(elapsed);
        // The share of the way still to go. At f = 0.5 the cell is turned by -30 degrees, half a
        // flip distance below its place, half opaque and blurred by 0.6. Opacity and blur are
        // clamped in case the spring passes 1, while turn and offset may overshoot.
        const double rest = 1 - f;
        return {-flipRotation * rest, 0 + rest, std::clamp(f, 0.0, 1.0), flipBlur * std::max(rest, 0.0)};
    }
    const double f = elapsed <= 0 ? 0 : easeInOut(std::min(elapsed / removalTime(), 1.0));
    return {flipRotation * f, -f, 1 - f, flipBlur * f};
}

bool FlipNumber::isAnimating(double now) const {
    // Cells still waiting for their delayed start count as well, so repainting goes on until the
    // last one has gone.
    for (const auto& c : leaving_)
        if (now < c.start + removalTime()) return true;
    for (const auto& c : cells_)
        if (c.animated && now < c.start + 1.5) return true;  // the spring has come to rest by then
    return false;
}

// Measures the current slots only, so the width changes at once while old cells are still rolling
// out.
double FlipNumber::width(const QFont& font) const {
    const QFontMetricsF metrics(font);
    double total = 0;
    for (const auto& slot : slots_) total += metrics.horizontalAdvance(qtext(slot.character));
    return total;
}

void FlipNumber::paint(QPainter& painter, QPointF baseline, const QFont& font, const QColor& color,
                       double flipDistance, double now) const {
    const QFontMetricsF metrics(font);
    std::vector<double> lefts;  // the left edge of each position
    double x = baseline.x();
    for (const auto& slot : slots_) {
        lefts.push_back(x);
        x += metrics.horizontalAdvance(qtext(slot.character));
    }
    // When the text gets shorter, a leaving cell can lie past its end; it is then drawn at the new
    // right edge.
    auto leftOf = [&](std::size_t position) { return position < lefts.size() ? lefts[position] : x; };
    const double middleAboveBaseline = (metrics.ascent() - metrics.descent()) / 2;

    auto drawCell = [&](const Cell& cell) {
        const Look look = lookOf(cell, now);
        if (look.opacity <= 0) return;
        const QString text = qtext(cell.slot.character);
        const double width = metrics.horizontalAdvance(text);
        const QPointF center(leftOf(cell.position) + width / 2,
                             baseline.y() - middleAboveBaseline + look.offsetY * flipDistance);
        const double angle = look.rotation * std::numbers::pi / 180;
        const double depth = metrics.height() / perspective;
        // A turn about the horizontal axis seen in perspective: y shrinks by cos, and the
        // side that turns towards the viewer grows.
        const QTransform turn(1, 0, 0, 0, std::cos(angle), -std::sin(angle) / depth, 0, 0, 1);
        // The left factor applies first: the glyph turns about its middle at the origin, then
        // moves to `center`.
        const QTransform cellTransform = turn * QTransform::fromTranslate(center.x(), center.y());
        auto draw = [&](QPainter& p) {
            p.setTransform(cellTransform, true);
            p.setFont(font);
            p.setPen(color);
            p.drawText(QPointF(-width / 2, middleAboveBaseline), text);
        };
        painter.save();
        painter.setOpacity(painter.opacity() * look.opacity);
        // Cells at rest have no blur and are drawn directly, without a layer.
        if (look.blur > 0.05) {
            // The turn widens the near edge by at most 1 / (1 - 0.3) and hardly heightens the
            // glyph; the layer adds the blur's own margin.
            const QRectF bounds(center.x() - 0.75 * width, center.y() - 0.6 * metrics.height(),
                                1.5 * width, 1.2 * metrics.height());
            // A moving, blurred digit shows no detail finer than its blur.
            paintBlurredLayer(painter, bounds, look.blur, draw, kFlipPixelsPerRadius);
        } else {
            draw(painter);
        }
        painter.restore();
    };
    for (const auto& cell : leaving_)
        if (now < cell.start + removalTime()) drawCell(cell);
    // Drawn last, so present cells lie over the leaving ones.
    for (const auto& cell : cells_) drawCell(cell);
}

}  // namespace pelmox
