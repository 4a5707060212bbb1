/*
 * Lays out the boxes of one diagram frame and lists what to paint. make fixes the geometry first,
 * then a SceneBuilder appends boxes, texts, lines and pulses to the scene's element list, whose
 * order is the painting order. setTime later rewrites opacities in that list with the same two
 * wave functions make used, so a frame moved to a time matches one made for it.
 */
#include "ViewModels/Charts/Live/PowerFlowScene.h"

#include <algorithm>
#include <cmath>

#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

using Style = PowerFlowDiagram::BoxStyle;

constexpr double boxHeight = 28;
constexpr double endBoxWidth = 56;
constexpr double systemBoxWidth = 64;
constexpr double sideMargin = 12;
// The widths of the boxes alone at scale 1: 176 with a battery and 120 without.
constexpr double rowOfBoxes = 2 * endBoxWidth + systemBoxWidth;
constexpr double rowWithoutBattery = endBoxWidth + systemBoxWidth;
constexpr double centerLine = 0.42;  // of the height
// Added on each side and not scaled: a 56 by 28 box gets a 64 by 36 glow.
constexpr double glowGrowth = 4;
constexpr double textOffset = 6;   // titles above and values below the box's centre
constexpr double linkInset = 4;    // between a box's edge and its link
constexpr double labelRise = 12;   // a link's label above the link
constexpr double titleSize = 11, valueSize = 10, labelSize = 9;

// Swings between 0.03 and 0.07, once in about 5.2 seconds.
double glowOpacity(double time) { return 0.05 + 0.02 * std::sin(1.2 * time); }
// A breathing outline swings between 0.3 and 0.5, once in about 4.2 seconds; a still one rests at
// the middle, 0.4.
double outlineOpacity(double time, bool breathes) { return breathes ? 0.4 + 0.1 * std::sin(1.5 * time) : 0.4; }

// Appends elements to a scene it only refers to, so the scene must outlive it. Labels and links
// read the scene's centerY, which has to be set before they are added.
class SceneBuilder {
  public:
    SceneBuilder(PowerFlowScene& scene, double time, bool reduceMotion)
        : scene_(scene), time_(time), reduceMotion_(reduceMotion) {}

    void box(const CanvasRect& rect, Style style, const Color& color) {
        // A muted box gets no glow and leaves breathes at false, so setTime passes over it and its
        // outline stays at 0.15.
        if (style == Style::muted) {
            scene_.elements.emplace_back(
                PowerFlowScene::Box{rect, 6, std::nullopt, color, 0.06, outline(color, 0.15)});
            return;
        }
        std::optional<PowerFlowScene::Glow> glow;
        // Steady boxes glow too, and that glow varies with time; only their outline holds still.
        if (!reduceMotion_) {
            const CanvasRect grown{rect.x - glowGrowth, rect.y - glowGrowth,
                                   rect.width + 2 * glowGrowth, rect.height + 2 * glowGrowth};
            glow = PowerFlowScene::Glow{grown, 9, color, glowOpacity(time_)};
        }
        // Stored in the box so that setTime can tell which outlines to change. Reduced motion
        // clears it along with the glow, which leaves setTime nothing to alter.
        const bool breathes = style == Style::breathing && !reduceMotion_;
        scene_.elements.emplace_back(PowerFlowScene::Box{rect, 6, std::move(glow), color, 0.12,
                                                         outline(color, outlineOpacity(time_, breathes)), breathes});
    }

    void titleAndValue(const CanvasRect& rect, std::string title, const Color& titleColor,
                       std::string value) {
        const double x = rect.x + rect.width / 2;
        const double y = rect.y + rect.height / 2;
        text(std::move(title), {x, y - textOffset}, titleSize, FontWeight::semibold, titleColor);
        text(std::move(value), {x, y + textOffset}, valueSize, FontWeight::medium, SystemColors::secondary());
    }

    void label(double a, double b, std::string text, const Color& color) {
        // The parameter hides the method of the same name, hence the explicit this. The midpoint
        // is the same whichever edge comes first.
        this->text(std::move(text), {(a + b) / 2, scene_.centerY - labelRise}, labelSize, FontWeight::medium, color);
    }

    // From the source edge `a` to the destination edge `b`, either way round.
    void flowingLink(double a, double b, const Color& color) {
        const double y = scene_.centerY;
        const CanvasPoint left{std::min(a, b) + linkInset, y};
        const CanvasPoint right{std::max(a, b) - linkInset, y};
        const double lineWidth = FlowingPulseStyle::standard().lineWidth;
        // The wide faint stroke goes in first so that the narrower, stronger one and then the
        // pulse are painted over it.
        scene_.elements.emplace_back(PowerFlowScene::Line{left, right, linkStroke(color, 0.1, lineWidth + 3)});
        scene_.elements.emplace_back(PowerFlowScene::Line{left, right, linkStroke(color, 0.22, lineWidth)});
        if (!reduceMotion_) scene_.elements.emplace_back(PowerFlowScene::Pulse{{left, right}, color, b - a < 0});
    }

    // Expects the left edge first: the insets are applied without sorting, so swapped edges would
    // push the ends outwards. The stroke opacity is 1 because the colours passed in already carry
    // their own.
    void dashedLink(double leftEdge, double rightEdge, const Color& color) {
        StrokeStyle style = linkStroke(color, 1, 1);
        style.dash = Dash{3, 5};
        scene_.elements.emplace_back(PowerFlowScene::Line{{leftEdge + linkInset, scene_.centerY},
                                                          {rightEdge - linkInset, scene_.centerY},
                                                          style});
    }

  private:
    static StrokeStyle outline(const Color& color, double opacity) {
        return StrokeStyle{.color = color, .opacity = opacity, .width = 1};
    }

    static StrokeStyle linkStroke(const Color& color, double opacity, double width) {
        return StrokeStyle{.color = color, .opacity = opacity, .width = width, .cap = LineCap::round};
    }

    void text(std::string text, CanvasPoint center, double size, FontWeight weight, const Color& color) {
        scene_.elements.emplace_back(PowerFlowScene::Text{std::move(text), center, size, weight, color});
    }

    PowerFlowScene& scene_;
    double time_;
    bool reduceMotion_;
};

double right(const CanvasRect& rect) { return rect.x + rect.width; }

}  // namespace

void PowerFlowScene::setTime(double time) {
    for (auto& element : elements) {
        auto* box = std::get_if<Box>(&element);
        if (box == nullptr) continue;
        // Only a glow that make created is updated; a box without one never gains one here.
        if (box->glow) box->glow->opacity = glowOpacity(time);
        if (box->breathes) box->outline.opacity = outlineOpacity(time, true);
    }
}

PowerFlowScene PowerFlowScene::make(const PowerFlowDiagram& diagram, CanvasSize size, double time,
                                    bool reduceMotion) {
    PowerFlowScene scene;
    const double s = diagram.sizeScale();
    const double height = boxHeight * s;
    const bool battery = diagram.hasBattery();
    // Space left after margins and boxes, shared by two gaps or given to one. At width 320 and
    // scale 1 that is (320 - 24 - 176) / 2 = 60 with a battery and 320 - 24 - 120 = 176 without.
    const double gap = battery ? (size.width - 2 * sideMargin - rowOfBoxes * s) / 2
                               : size.width - 2 * sideMargin - rowWithoutBattery * s;
    scene.centerY = centerLine * size.height;
    // At height 90 and scale 1 the centre line is at 37.8 and the boxes start at 23.8.
    const double top = scene.centerY - height / 2;
    scene.adapterBox = {sideMargin, top, endBoxWidth * s, height};
    scene.systemBox = {right(scene.adapterBox) + gap, top, systemBoxWidth * s, height};
    if (battery) scene.batteryBox = CanvasRect{right(scene.systemBox) + gap, top, endBoxWidth * s, height};

    SceneBuilder build(scene, time, reduceMotion);
    const Color& secondary = SystemColors::secondary();
    const bool adapter = diagram.adapterPresent();
    const Color& adapterColor = adapter ? diagram.adapterColor() : secondary;
    build.box(scene.adapterBox, adapter ? Style::breathing : Style::muted, adapterColor);
    build.titleAndValue(scene.adapterBox, "Adapter", adapterColor, diagram.adapterValueText());
    if (adapter) {
        const double a = right(scene.adapterBox), b = scene.systemBox.x;
        build.label(a, b, diagram.adapterLinkLabel(), secondary);
        build.flowingLink(a, b, adapterColor);
    } else {
        build.dashedLink(right(scene.adapterBox), scene.systemBox.x, withOpacity(secondary, 0.15));
    }

    build.box(scene.systemBox, Style::steady, diagram.systemColor());
    build.titleAndValue(scene.systemBox, "System", diagram.systemColor(), diagram.systemValueText());
    // The adapter and system parts are complete by now, so a scene without a battery box ends here
    // and the dereferences below are sound.
    if (!scene.batteryBox) return scene;

    const auto status = diagram.batteryStatus();
    build.box(*scene.batteryBox, status.style, diagram.batteryColor());
    build.titleAndValue(*scene.batteryBox, "Battery", diagram.batteryColor(), status.text);

    const auto link = diagram.batteryLink();
    const double systemEdge = right(scene.systemBox), batteryEdge = scene.batteryBox->x;
    build.label(systemEdge, batteryEdge, link.label, link.labelColor);
    // toBattery and toSystem differ only in which edge comes first, which is what turns the pulse
    // round. The dashed link takes the left edge first.
    switch (link.flow) {
        case PowerFlowDiagram::Flow::toBattery: build.flowingLink(systemEdge, batteryEdge, link.color); break;
        case PowerFlowDiagram::Flow::toSystem: build.flowingLink(batteryEdge, systemEdge, link.color); break;
        case PowerFlowDiagram::Flow::none: build.dashedLink(systemEdge, batteryEdge, link.color); break;
    }
    return scene;
}

}  // namespace pelmox
