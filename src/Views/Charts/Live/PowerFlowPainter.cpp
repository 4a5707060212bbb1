/*
 * Draws the elements of a PowerFlowScene in their order by visiting each with ScenePainter, which
 * has one overload for each kind. paintPowerFlowScene sends every element straight to the painter.
 * PowerFlowLayers::paint does so only for the moving ones and hands each stretch of still ones
 * between them to layRun, which draws it into a picture when it has changed and otherwise lays the
 * kept picture on again. Kept runs are matched by their position in the frame.
 */
#include "Views/Charts/Live/PowerFlowPainter.h"

#include <algorithm>
#include <type_traits>

#include <QPainter>

#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/KeptLayer.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

// Texts are measured within this box, as every canvas label of the diagram.
constexpr double measureWidth = 200, measureHeight = 50;

QRectF qrect(const CanvasRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// A visitor for one painter. It holds references, so it must not outlive the call that makes it,
// and `canvas` has to draw on the same painter: lines go through the canvas, the other elements
// through the painter directly.
struct ScenePainter {
    QPainter& painter;
    QPainterCanvas& canvas;
    CanvasLabelCache& cache;
    RoundedRectSprites* sprites;  // null: Qt draws the boxes itself
    Appearance appearance;
    double multiplier;
    double time;

    void operator()(const PowerFlowScene::Box& box) const {
        const QColor fill = resolvedColor(box.fillColor, appearance, box.fillOpacity);
        const auto fillRounded = [&](const CanvasRect& rect, double radius, const QColor& color) {
            if (sprites != nullptr) {
                sprites->fill(painter, qrect(rect), radius, color);
                return;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRoundedRect(qrect(rect), radius, radius);
        };
        // The glow goes down first, so that the box's fill and outline lie over it.
        if (box.glow) {
            fillRounded(box.glow->rect, box.glow->cornerRadius, resolvedColor(box.glow->color, appearance, box.glow->opacity));
        }
        fillRounded(box.rect, box.cornerRadius, fill);
        // In its 8-bit colour, as a kept picture holds it: Qt's thin-line stroker blends twice where
        // the outline's pieces meet, which would show the finer colour's rounding.
        QPen outline = QPainterCanvas::strokePen(box.outline, appearance);
        outline.setColor(QColor::fromRgba(outline.color().rgba()));
        if (sprites != nullptr) {
            sprites->stroke(painter, qrect(box.rect), box.cornerRadius, outline);
            return;
        }
        painter.setPen(outline);
        // Needed because fillRounded has left the fill's brush set; the outline's call would
        // otherwise lay a translucent fill on a second time.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(qrect(box.rect), box.cornerRadius, box.cornerRadius);
    }

    void operator()(const PowerFlowScene::Text& text) const {
        const LaidLabel& label = resolvedLabel(cache, text.text, text.size, text.weight, text.color, multiplier,
                                               isDark(appearance), measureWidth, measureHeight);
        painter.setPen(label.color);
        painter.setFont(label.font);
        // The position is the text's top-left corner, so half the laid size comes off the centre:
        // a label of 40 × 12 centred on (100, 50) starts at (80, 44).
        painter.drawStaticText(QPointF(text.center.x - label.size.width() / 2,
                                       text.center.y - label.size.height() / 2),
                               label.text);
    }

    void operator()(const PowerFlowScene::Line& line) const { canvas.strokeLine(line.from, line.to, line.style); }

    void operator()(const PowerFlowScene::Pulse& pulse) const {
        strokeFlowingPulse(painter, {pulse.segment}, pulse.color, appearance, time, pulse.reversed, false,
                           FlowingPulseStyle::standard());
    }
};

// Moves between frames: a box whose glow breathes, or a pulse.
bool moves(const PowerFlowScene::Element& element) {
    if (std::holds_alternative<PowerFlowScene::Pulse>(element)) return true;
    const auto* box = std::get_if<PowerFlowScene::Box>(&element);
    return box != nullptr && box->glow.has_value();
}

// The smallest part of `image` holding every pixel that is not fully transparent: each row is
// searched from the left to its first such pixel and from the right only down to the rightmost
// column found so far, the sizes read once (a layer is as large as the window, mostly clear).
QRect paintedArea(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    // The edges start outside the image on the far side, so the first painted pixel sets all four.
    // A `bottom` still at -1 after the loop means that nothing was painted.
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        // The cast needs an image with 32 bits a pixel and alpha where qAlpha looks for it, as in
        // Qt's ARGB32 formats.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < width && qAlpha(row[x]) == 0) ++x;
        if (x == width) continue;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        // With a width of 100 and `right` at 40 from an earlier row, a row painted from 10 to 25
        // is searched from 99 down to 40 and leaves `right` at 40. In the first painted row the
        // search stops at the pixel found from the left at the latest.
        int last = width - 1;
        while (last > right && qAlpha(row[last]) == 0) --last;
        right = std::max(right, last);
    }
    // A QRect made from two points includes both, so no 1 is added: columns 2 to 5 give a width of
    // 4.
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

void paintPowerFlowScene(QPainter& painter, const PowerFlowScene& scene, CanvasLabelCache& textCache,
                         RoundedRectSprites* sprites, Appearance appearance, double textMultiplier, double time) {
    painter.save();
    QPainterCanvas canvas(painter, appearance);
    const ScenePainter paint{painter, canvas, textCache, sprites, appearance, textMultiplier, time};
    for (const auto& element : scene.elements) std::visit(paint, element);
    painter.restore();
}

void PowerFlowLayers::paint(QPainter& painter, const QRectF& bounds, const PowerFlowScene& scene,
                            CanvasLabelCache& textCache, Appearance appearance, double textMultiplier, double time) {
    painter.save();
    QPainterCanvas canvas(painter, appearance);
    const ScenePainter paint{painter, canvas, textCache, &sprites_, appearance, textMultiplier, time};
    const auto& elements = scene.elements;
    std::size_t run = 0;
    // `run` counts the still stretches, not the elements. For a plain box, a line, a pulse and a
    // text, this lays run 0 (box and line), draws the pulse and lays run 1 (the text), so what
    // lies over or under the pulse stays there.
    for (auto at = elements.begin(); at != elements.end();) {
        if (moves(*at)) {
            std::visit(paint, *at++);
            continue;
        }
        // The search starts on an element that doesn't move, so `end` is past `at`; no run is
        // empty and the loop gets on.
        const auto end = std::find_if(at, elements.end(), moves);
        layRun(painter, bounds, run++, {at, end}, textCache, appearance, textMultiplier);
        at = end;
    }
    // Drops the pictures left from a frame that had more runs.
    runs_.resize(run);
    painter.restore();
}

// True when the kept elements equal the wanted ones in number, order and value. The two variants
// are different types, so the wanted element is opened first and the kept one is asked for the
// same type. A pulse never matches, since Still cannot hold one.
bool PowerFlowLayers::Run::holds(std::span<const PowerFlowScene::Element> wanted) const {
    return std::equal(elements.begin(), elements.end(), wanted.begin(), wanted.end(),
                      [](const Still& kept, const PowerFlowScene::Element& element) {
                          return std::visit(
                              [&](const auto& value) {
                                  using T = std::decay_t<decltype(value)>;
                                  if constexpr (std::is_same_v<T, PowerFlowScene::Pulse>) {
                                      return false;
                                  } else {
                                      const auto* same = std::get_if<T>(&kept);
                                      return same != nullptr && *same == value;
                                  }
                              },
                              element);
                      });
}

void PowerFlowLayers::layRun(QPainter& painter, const QRectF& bounds, std::size_t index,
                             std::span<const PowerFlowScene::Element> elements,
                             CanvasLabelCache& textCache, Appearance appearance, double textMultiplier) {
    if (runs_.size() <= index) runs_.resize(index + 1);
    // Taken after the resize, which may move the entries.
    Run& run = runs_[index];
    const qreal ratio = targetPixelRatio(painter);
    // A new entry holds no elements while a run has at least one, so its picture is drawn the
    // first time.
    if (!run.holds(elements) || run.appearance != appearance || run.textMultiplier != textMultiplier ||
        run.pixelRatio != ratio) {
        // The elements are copied because the span points into the caller's scene, which can
        // change before the next frame compares against them.
        run.elements.clear();
        for (const auto& element : elements) {
            std::visit(
                [&](const auto& value) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, PowerFlowScene::Pulse>)
                        run.elements.emplace_back(value);
                },
                element);
        }
        // Drawn over everything the painter can reach within the bounds, then cut to what it painted.
        const QRectF area = painter.worldTransform().inverted().mapRect(QRectF(painter.window())).intersected(bounds);
        QImage image = layerImage(area, ratio, [&](QPainter& layer) {
            // A new painter starts with Qt's default hints; without the caller's, a kept run could
            // have other edges than the elements drawn directly.
            layer.setRenderHints(painter.renderHints());
            QPainterCanvas canvas(layer, appearance);
            // The time can be 0, as only the pulse's overload reads it and no pulse is kept in a
            // run.
            const ScenePainter paint{layer, canvas, textCache, &sprites_, appearance, textMultiplier, 0};
            for (const auto& element : run.elements) std::visit(paint, element);
        });
        const QRect painted = paintedArea(image);
        // The copy lets the large layer go and keeps only the part with paint in it, which also
        // makes each later blend smaller.
        run.image = painted.isEmpty() ? QImage() : image.copy(painted);
        run.image.setDevicePixelRatio(ratio);
        // The painted area is counted in device pixels and the origin in points: at a ratio of 2,
        // paint that starts 30 pixels into the layer lies 15 points from the area's left edge.
        run.origin = area.topLeft() + QPointF(painted.topLeft()) / ratio;
        run.appearance = appearance;
        run.textMultiplier = textMultiplier;
        run.pixelRatio = ratio;
        ++runsDrawn_;
    }
    if (!run.image.isNull()) painter.drawImage(run.origin, run.image);
}

}  // namespace pelmox
