#include "Views/Charts/Live/PowerFlowPainter.h"

#include <QPainter>

#include "Views/Drawing/FlowingPulsePainter.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

// Texts are measured within this box, as every canvas label of the diagram.
constexpr double measureWidth = 200, measureHeight = 50;

QRectF qrect(const CanvasRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

void fillRounded(QPainter& painter, const CanvasRect& rect, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(qrect(rect), radius, radius);
}

struct ScenePainter {
    QPainter& painter;
    QPainterCanvas& canvas;
    CanvasLabelCache& cache;
    Appearance appearance;
    double multiplier;
    double time;

    void operator()(const PowerFlowScene::Box& box) const {
        if (box.glow) {
            fillRounded(painter, box.glow->rect, box.glow->cornerRadius,
                        resolvedColor(box.glow->color, appearance, box.glow->opacity));
        }
        fillRounded(painter, box.rect, box.cornerRadius, resolvedColor(box.fillColor, appearance, box.fillOpacity));
        canvas.strokeRoundedRect(box.rect, box.cornerRadius, box.outline);
    }

    void operator()(const PowerFlowScene::Text& text) const {
        const LaidLabel& label = resolvedLabel(cache, text.text, text.size, text.weight, text.color, multiplier,
                                               isDark(appearance), measureWidth, measureHeight);
        painter.setPen(label.color);
        painter.setFont(label.font);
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

bool isShape(const PowerFlowScene::Element& element) {
    return std::holds_alternative<PowerFlowScene::Box>(element) || std::holds_alternative<PowerFlowScene::Line>(element);
}

}  // namespace

void paintPowerFlowScene(QPainter& painter, const PowerFlowScene& scene, CanvasLabelCache& textCache,
                         Appearance appearance, double textMultiplier, double time, PowerFlowPart part) {
    painter.save();
    QPainterCanvas canvas(painter, appearance);
    const ScenePainter paint{painter, canvas, textCache, appearance, textMultiplier, time};
    for (const auto& element : scene.elements) {
        if (part == PowerFlowPart::all || isShape(element) == (part == PowerFlowPart::shapes)) std::visit(paint, element);
    }
    painter.restore();
}

std::vector<PowerFlowShape> powerFlowShapes(const PowerFlowScene& scene) {
    std::vector<PowerFlowShape> shapes;
    for (const auto& element : scene.elements) {
        if (const auto* box = std::get_if<PowerFlowScene::Box>(&element)) shapes.emplace_back(*box);
        if (const auto* line = std::get_if<PowerFlowScene::Line>(&element)) shapes.emplace_back(*line);
    }
    return shapes;
}

}  // namespace pelmox
