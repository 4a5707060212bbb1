#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRectF>

#include "Platform/Values/Color.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "Views/Drawing/CanvasLabelCache.h"
#include "Views/Drawing/RoundedRectSprites.h"

class QPainter;

namespace pelmox {

// Paints one frame of the power-flow diagram: each element of `scene` in order, texts through
// `textCache` (laid out once per text, size, weight, colour, multiplier and appearance, then
// drawn from the cache), pulses through the flowing pulse at `time`. `textMultiplier` scales
// every text. The boxes' translucent fills and outlines are laid on from `sprites`' kept pictures
// (they only change opacity while they breathe); without sprites Qt draws them itself. The
// painter's state is kept.
void paintPowerFlowScene(QPainter& painter, const PowerFlowScene& scene, CanvasLabelCache& textCache,
                         RoundedRectSprites* sprites, Appearance appearance, double textMultiplier, double time);

// Paints frame after frame of the diagram, keeping what stands still between them: each run of
// elements between the moving ones (boxes that glow and breathe, pulses) is kept as one picture
// and laid on in its turn. Painting over is associative, so a run laid on as one picture gives
// the pixels it gives drawn element by element, up to rounding, while a frame draws only the
// moving elements and a few picture blends. A run is drawn again when anything in it, the
// appearance, the text multiplier or the device's pixel ratio changes. Main thread only.
class PowerFlowLayers {
  public:
    // `bounds`: where the frame may paint, in the painter's coordinates; no kept picture is larger,
    // whatever else the painter reaches (a whole window being rendered).
    void paint(QPainter& painter, const QRectF& bounds, const PowerFlowScene& scene, CanvasLabelCache& textCache,
               Appearance appearance, double textMultiplier, double time);

    // Runs drawn into pictures so far.
    std::size_t runsDrawn() const { return runsDrawn_; }

  private:
    using Still = std::variant<PowerFlowScene::Box, PowerFlowScene::Text, PowerFlowScene::Line>;
    struct Run {
        std::vector<Still> elements;
        Appearance appearance = Appearance::light;
        double textMultiplier = 0;
        qreal pixelRatio = 0;
        // The picture's top-left corner in the diagram's points, and the picture (empty when the
        // run draws nothing).
        QPointF origin;
        QImage image;

        bool holds(std::span<const PowerFlowScene::Element> wanted) const;
    };

    void layRun(QPainter& painter, const QRectF& bounds, std::size_t index, std::span<const PowerFlowScene::Element> elements,
                CanvasLabelCache& textCache, Appearance appearance, double textMultiplier);

    RoundedRectSprites sprites_;
    std::vector<Run> runs_;
    std::size_t runsDrawn_ = 0;
};

}  // namespace pelmox
