/*
 * Draws the hero's Mac from plain shapes: a raised slab for the body, sockets with labels along
 * its two edges, and thin bevel strips for an instrument body. Positions are worked out from the
 * rectangle passed in, and colours come from function-local statics. The sockets lie inside the
 * body's outline, so the ports must be drawn after the body or its gradient would cover them. Only
 * the slab goes through the canvas's reusable drawing.
 */
#include "ViewModels/Hero/MacBody.h"

#include <algorithm>
#include <string>

#include "ViewModels/Drawing/CanvasPath.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

constexpr double bodyRadius = 8;
constexpr double portInset = 2;  // between the body's edge and a slot
constexpr double labelGap = 4;   // between a slot and its label
constexpr double portLabelSize = 7;

using HeroPalette::byAppearance;

RGBAColor grey(double level) { return {level, level, level, 1}; }

// Built on the first call and then kept, like the other colours here, so that the palette is not
// needed during static initialisation and the returned reference stays valid.
const Color& bodyShadow() {
    static const Color color = byAppearance("hero.mac.shadow", {0, 0, 0, 0.06}, {0, 0, 0, 0.25});
    return color;
}

const Color& bodyTopColor() {
    static const Color color = byAppearance("hero.mac.top", grey(0.82), grey(0.20));
    return color;
}

const Color& bodyBottomColor() {
    static const Color color = byAppearance("hero.mac.bottom", grey(0.72), grey(0.14));
    return color;
}

const Color& topHighlight() {
    static const Color color = byAppearance("hero.mac.highlight", {1, 1, 1, 0.60}, {1, 1, 1, 0.10});
    return color;
}

const Color& hingeLine() {
    static const Color color = HeroPalette::stroke(0.05, 0.06);
    return color;
}

const Color& portLabelColor() {
    static const Color color = byAppearance("hero.port.label", {0.45, 0.40, 0.30, 0.65}, {0.92, 0.88, 0.78, 0.55});
    return color;
}

const Color& slotFill() {
    static const Color color = byAppearance("hero.port.slot", grey(0.55), grey(0.06));
    return color;
}

const Color& slotStroke() {
    static const Color color = HeroPalette::stroke(0.10, 0.12);
    return color;
}

StrokeStyle hairline(const Color& color, double width) { return {.color = color, .width = width}; }

constexpr double slabShadowOffset = 3;
constexpr double slabBleed = 2;  // beyond the outline's half width

}  // namespace

// The slab's gradient and translucent shadow are costly to rasterise and the same frame after
// frame: the canvas keeps the picture and lays it again wherever the slab moves.
void drawRaisedSlab(Canvas& canvas, CanvasRect rect, double radius, double highlightInset) {
    // Holds the four numbers that shape the picture but not the position, so equal slabs in two
    // places share one picture. A new argument that changes the look must join the key.
    const std::string key = "heroSlab|" + keyNumber(rect.width) + '|' + keyNumber(rect.height) + '|' +
                            keyNumber(radius) + '|' + keyNumber(highlightInset);
    // Must enclose everything drawn below. A slab 100 wide at x = 10 gives 8 to 115: the shadow
    // ends at 113, and the 2 points of bleed exceed the 0.75 by which the outline oversteps the
    // shape.
    const CanvasRect area{rect.x - slabBleed, rect.y - slabBleed, rect.width + slabShadowOffset + 2 * slabBleed,
                          rect.height + slabShadowOffset + 2 * slabBleed};
    canvas.drawReusableAt(key, area, [&](Canvas& c) {
        const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
        // Comes first, so that the opaque gradient hides all of the shadow but the strip at the
        // right and bottom.
        c.fillPath(roundedRectPath({x + slabShadowOffset, y + slabShadowOffset, w, h}, radius), bodyShadow(), 1);
        const CanvasPath shape = roundedRectPath(rect, radius);
        c.fillPathWithGradient(shape, CanvasGradient::linear({x, y}, {x + w, y + h},
                                                             {{0, bodyTopColor()}, {1, bodyBottomColor()}}));
        c.strokePath(shape, hairline(HeroPalette::shapeStroke(), 1.5));
        c.strokeLine({x + highlightInset, y + 0.75}, {x + w - highlightInset, y + 0.75}, hairline(topHighlight(), 0.5));
    });
}

void drawMacBody(Canvas& canvas, MacModel model, CanvasRect body) {
    drawRaisedSlab(canvas, body, bodyRadius, 8);
    const double x = body.x, y = body.y, w = body.width, h = body.height;
    if (isLaptop(model)) canvas.strokeLine({x + 14, y + h - 5}, {x + w - 14, y + h - 5}, hairline(hingeLine(), 0.5));
}

void drawMacPorts(HeroCanvasText& text, const PortLayout& layout, CanvasRect body, const std::vector<double>& activeYs) {
    if (activeYs.empty()) return;
    // The heights carry no side: when ports on both edges share an active height, both are drawn.
    const auto drawSide = [&](const std::vector<PortSpec>& ports, bool left) {
        for (const PortSpec& port : ports) {
            const double py = body.y + body.height * port.position;
            // Exact equality: the callers compute their heights with this same formula.
            if (std::find(activeYs.begin(), activeYs.end(), py) == activeYs.end()) continue;
            const double sw = port.width(), sh = port.height();
            // On a body from x = 100 to 310, a slot 10 wide starts at 102 on the left and at 298
            // on the right; the labels are anchored at 116 and 294, growing towards the middle.
            const double slotX = left ? body.x + portInset : body.x + body.width - portInset - sw;
            drawPortSlot(text.canvas(), {slotX, py - sh / 2, sw, sh});
            const double labelX = left ? slotX + sw + labelGap : slotX - labelGap;
            text.txt(portKindLabel(port.kind), portLabelSize, FontWeight::regular, portLabelColor(), {labelX, py},
                     left ? TextAnchor::leading : TextAnchor::trailing);
        }
    };
    drawSide(layout.left, true);
    drawSide(layout.right, false);
}

void drawPortSlot(Canvas& canvas, CanvasRect rect) {
    const CanvasPath shape = roundedRectPath(rect, 2);
    canvas.fillPath(shape, slotFill(), 1);
    canvas.strokePath(shape, hairline(slotStroke(), 0.5));
}

std::string_view portKindLabel(PortSpec::Kind kind) {
    switch (kind) {
        case PortSpec::Kind::magsafe: return "MagSafe";
        case PortSpec::Kind::usbC: return "USB-C";
        case PortSpec::Kind::hdmi: return "HDMI";
        case PortSpec::Kind::ethernet: return "Eth";
        case PortSpec::Kind::sdCard: return "SD";
        case PortSpec::Kind::headphone: return "Jack";
        case PortSpec::Kind::usbA: return "USB-A";
    }
    // Reached only with a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new kind lacks its case.
    return "USB-C";
}

void drawInnerBevel(Canvas& canvas, CanvasRect rect, double cr) {
    static const Color shadow = HeroPalette::byAppearance(
        "hero.bevel.shadow", {0, 0, 0, HeroPalette::instrumentShadow().light().alpha * 0.2},
        {0, 0, 0, HeroPalette::instrumentShadow().dark().alpha * 0.55});
    // Half the radius is cut from each end: with a width of 84 and `cr` 6 the strip starts 3 in
    // and is 78 long.
    const double left = rect.x + cr / 2, width = rect.width - cr;
    canvas.fillPath(roundedRectPath({left, rect.y + 0.5, width, 0.6}, 0.3), HeroPalette::instrumentHighlight(), 1);
    // 1.1 is the strip's own 0.6 plus the 0.5 that the top strip keeps from its edge.
    canvas.fillPath(roundedRectPath({left, rect.y + rect.height - 1.1, width, 0.6}, 0.3), shadow, 1);
}

}  // namespace pelmox
