/*
 * Turns a stream of drawing calls into one running 64-bit word, optionally relaying each call to
 * another canvas. Every drawing method works the same way: it folds a tag for the kind of call,
 * then the arguments through the `add` overloads, and finally forwards the untouched arguments.
 * All folding ends in the integer `add`, which updates the shared `state_`, so the order of calls
 * and of arguments matters. The place step and the ink mode decide how coarsely numbers count, and
 * `digest` reads the result without changing it.
 */
#include "ViewModels/Drawing/DigestCanvas.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

// Which call a run of values belongs to, so that different calls with equal numbers differ.
enum class Call : std::uint64_t {
    // The number itself is folded, so reordering these or inserting one in the middle changes the
    // digest of an unchanged drawing.
    arc = 1,
    line,
    roundedRect,
    text,
    image,
    strokePath,
    fillPath,
    gradient,
    symbol,
    pieces,
    reusable,
    reusableAt,
    save,
    restore,
    clipRect,
    clipPath,
};

}  // namespace

// `measure` is kept by reference, so it must outlive this canvas.
DigestCanvas::DigestCanvas(const TextMeasure& measure, Appearance appearance, Inks inks)
    : measure_(measure), appearance_(appearance), inks_(inks) {}

// The one canvas serves as both measure and target, and the caller must keep it alive as long as
// this one.
DigestCanvas::DigestCanvas(Canvas& forward, Inks inks)
    : measure_(forward), forward_(&forward), appearance_(forward.appearance()), inks_(inks) {}

// Works on a copy of the state, so it can be asked midway and folding can go on afterwards.
std::uint64_t DigestCanvas::digest() const {
    // A final mix, so that nearby states spread over the whole word.
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void DigestCanvas::add(std::uint64_t value) {
    // The multiplication carries differences towards the high bits only; the shift below brings
    // them back down, so that later values mix with them too.
    state_ = (state_ ^ value) * 0x100000001b3ULL;
    state_ ^= state_ >> 29;
}

// Folds the bit pattern, so 0.0 and -0.0 count as different values.
void DigestCanvas::add(double value) { add(std::bit_cast<std::uint64_t>(value)); }

void DigestCanvas::add(std::string_view text) {
    // The length goes first so that neighbouring texts can't run together: "ab" then "c" differs
    // from "a" then "bc".
    add(static_cast<std::uint64_t>(text.size()));
    std::uint64_t word = 0;
    int filled = 0;
    for (const char c : text) {
        // Without the unsigned cast, a byte from 0x80 up could be sign-extended and overwrite the
        // bytes already packed above it.
        word = (word << 8) | static_cast<unsigned char>(c);
        if (++filled == 8) {
            add(word);
            word = 0;
            filled = 0;
        }
    }
    // The last one to seven bytes; an empty text folds its length alone.
    if (filled > 0) add(word);
}

void DigestCanvas::addPlace(double place) {
    // With a step of 0.5, 10.2 and 10.1 both fold as 20, while 10.3 folds as 21. Infinities and
    // NaN have no nearest integer, so they go in by their bits.
    if (placeStep_ > 0 && std::isfinite(place)) {
        add(static_cast<std::uint64_t>(std::llround(place / placeStep_)));
        return;
    }
    add(place);
}

void DigestCanvas::add(CanvasPoint point) {
    addPlace(point.x);
    addPlace(point.y);
}

void DigestCanvas::add(CanvasRect rect) {
    add(CanvasPoint{rect.x, rect.y});
    add(CanvasPoint{rect.width, rect.height});
}

// A colour counts by what it looks like here, not by its name.
void DigestCanvas::add(const Color& color) {
    // This and `addInk` call each other, but on opposite modes: here only for 8-bit inks, there
    // only for exact ones. Changing one test without the other could make them recurse without
    // end.
    if (inks_ == Inks::eightBit) {
        addInk(color, 1);
        return;
    }
    const RGBAColor& rgba = color.resolved(appearance_);
    add(rgba.red);
    add(rgba.green);
    add(rgba.blue);
    add(rgba.alpha);
}

void DigestCanvas::addInk(const Color& color, double opacity) {
    if (inks_ == Inks::exact) {
        add(color);
        add(opacity);
        return;
    }
    const RGBAColor& rgba = color.resolved(appearance_);
    const auto eightBit = [](double channel) {
        return static_cast<std::uint64_t>(std::lround(std::clamp(channel, 0.0, 1.0) * 255));
    };
    // Opacity is multiplied into alpha before rounding, as only the product counts. With alpha 1,
    // opacities 0.500 and 0.501 both give 128.
    add(eightBit(rgba.red) << 24 | eightBit(rgba.green) << 16 | eightBit(rgba.blue) << 8 |
        eightBit(rgba.alpha * opacity));
}

void DigestCanvas::add(const StrokeStyle& style) {
    addInk(style.color, style.opacity);
    add(style.width);
    add(static_cast<std::uint64_t>(style.cap) << 8 | static_cast<std::uint64_t>(style.join));
    add(style.miterLimit);
    // The flag keeps a style without a dash distinct from one whose dash values follow. Those go
    // in as a point, so the place step applies to them.
    add(static_cast<std::uint64_t>(style.dash.has_value()));
    if (style.dash) add(CanvasPoint{style.dash->on, style.dash->off});
}

void DigestCanvas::add(const CanvasFont& font) {
    add(font.pixelSize);
    add(font.tracking);
    add(static_cast<std::uint64_t>(font.bold) | static_cast<std::uint64_t>(font.weight) << 8 |
        static_cast<std::uint64_t>(font.design) << 16 | static_cast<std::uint64_t>(font.monospacedDigit) << 24);
}

void DigestCanvas::add(const CanvasPath& path) {
    // The element count marks where the path ends, so that the values folded after it can't pass
    // for more elements.
    add(static_cast<std::uint64_t>(path.elements().size()));
    for (const CanvasPath::Element& element : path.elements()) {
        add(static_cast<std::uint64_t>(element.verb));
        add(element.to);
        // Control points count for cubics only; whatever the other verbs hold there leaves the
        // digest alone.
        if (element.verb == CanvasPath::Verb::cubic) {
            add(element.control1);
            add(element.control2);
        }
    }
}

// Measuring folds nothing, so asking for widths or metrics doesn't alter the digest.
double DigestCanvas::textWidth(std::string_view text, const CanvasFont& font) const {
    return measure_.textWidth(text, font);
}

CanvasFontMetrics DigestCanvas::fontMetrics(const CanvasFont& font) const { return measure_.fontMetrics(font); }

void DigestCanvas::strokeArc(CanvasPoint center, double radius, double startDeg, double endDeg, bool clockwise,
                             const StrokeStyle& style) {
    add(static_cast<std::uint64_t>(Call::arc));
    add(center);
    addPlace(radius);
    add(startDeg);  // angles, not places
    add(endDeg);
    add(clockwise ? 1.0 : 0.0);
    add(style);
    if (forward_) forward_->strokeArc(center, radius, startDeg, endDeg, clockwise, style);
}

void DigestCanvas::strokeLine(CanvasPoint from, CanvasPoint to, const StrokeStyle& style) {
    add(static_cast<std::uint64_t>(Call::line));
    add(from);
    add(to);
    add(style);
    if (forward_) forward_->strokeLine(from, to, style);
}

void DigestCanvas::strokeRoundedRect(CanvasRect rect, double cornerRadius, const StrokeStyle& style) {
    add(static_cast<std::uint64_t>(Call::roundedRect));
    add(rect);
    // Counts exactly even when a place step is set, unlike the rectangle.
    add(cornerRadius);
    add(style);
    if (forward_) forward_->strokeRoundedRect(rect, cornerRadius, style);
}

void DigestCanvas::drawText(std::string_view text, CanvasPoint baselineOrigin, const CanvasFont& font,
                            const Color& color) {
    add(static_cast<std::uint64_t>(Call::text));
    add(text);
    add(baselineOrigin);
    add(font);
    add(color);
    if (forward_) forward_->drawText(text, baselineOrigin, font, color);
}

void DigestCanvas::drawImage(std::string_view name, CanvasRect rect) {
    add(static_cast<std::uint64_t>(Call::image));
    add(name);
    add(rect);
    if (forward_) forward_->drawImage(name, rect);
}

void DigestCanvas::strokePath(const CanvasPath& path, const StrokeStyle& style) {
    add(static_cast<std::uint64_t>(Call::strokePath));
    add(path);
    add(style);
    if (forward_) forward_->strokePath(path, style);
}

void DigestCanvas::fillPath(const CanvasPath& path, const Color& color, double opacity) {
    add(static_cast<std::uint64_t>(Call::fillPath));
    add(path);
    addInk(color, opacity);
    if (forward_) forward_->fillPath(path, color, opacity);
}

void DigestCanvas::fillPathWithGradient(const CanvasPath& path, const CanvasGradient& gradient) {
    add(static_cast<std::uint64_t>(Call::gradient));
    add(path);
    add(static_cast<std::uint64_t>(gradient.kind));
    add(gradient.start);
    add(gradient.end);
    // Paired as a point only so that the radii follow the place step.
    add(CanvasPoint{gradient.startRadius, gradient.endRadius});
    for (const ColorStop& stop : gradient.stops) {
        add(stop.location);
        addInk(stop.color, stop.opacity);
    }
    if (forward_) forward_->fillPathWithGradient(path, gradient);
}

void DigestCanvas::drawSymbol(std::string_view name, CanvasRect rect, const Color& color, double opacity) {
    add(static_cast<std::uint64_t>(Call::symbol));
    add(name);
    add(rect);
    addInk(color, opacity);
    if (forward_) forward_->drawSymbol(name, rect, color, opacity);
}

void DigestCanvas::fillPieces(const std::vector<CanvasPath>& pieces, const Color& color, double opacity) {
    add(static_cast<std::uint64_t>(Call::pieces));
    // Together with each path's own element count, this keeps the same elements split differently
    // into pieces apart.
    add(static_cast<std::uint64_t>(pieces.size()));
    for (const CanvasPath& piece : pieces) add(piece);
    addInk(color, opacity);
    if (forward_) forward_->fillPieces(pieces, color, opacity);
}

// `draw` is not run here, only handed on. Anything that changes what it draws must therefore show
// in the key or the size.
void DigestCanvas::drawReusable(std::string_view key, CanvasSize size, const std::function<void(Canvas&)>& draw) {
    add(static_cast<std::uint64_t>(Call::reusable));
    add(key);
    add(CanvasPoint{size.width, size.height});
    if (forward_) forward_->drawReusable(key, size, draw);
}

void DigestCanvas::drawReusableAt(std::string_view key, CanvasRect area, const std::function<void(Canvas&)>& draw) {
    add(static_cast<std::uint64_t>(Call::reusableAt));
    add(key);
    // The position counts here as well as the size, so moving the same drawing changes the digest.
    add(area);
    if (forward_) forward_->drawReusableAt(key, area, draw);
}

// Concerns the canvas state only: `state_` is not saved or rolled back, so a matching restore
// leaves both calls in the digest.
void DigestCanvas::saveState() {
    add(static_cast<std::uint64_t>(Call::save));
    if (forward_) forward_->saveState();
}

void DigestCanvas::restoreState() {
    add(static_cast<std::uint64_t>(Call::restore));
    if (forward_) forward_->restoreState();
}

void DigestCanvas::clipToRect(CanvasRect rect) {
    add(static_cast<std::uint64_t>(Call::clipRect));
    add(rect);
    if (forward_) forward_->clipToRect(rect);
}

void DigestCanvas::clipToPath(const CanvasPath& path) {
    add(static_cast<std::uint64_t>(Call::clipPath));
    add(path);
    if (forward_) forward_->clipToPath(path);
}

}  // namespace pelmox
