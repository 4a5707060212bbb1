/*
 * Computes the menu-bar icon's text, colours, width and redraw signature from one display state,
 * and paints it through a canvas. The mode selects the path in each of these: gauges take a fixed
 * width and draw an arc and needle, the other modes measure and draw text. The width and the
 * drawing share the same text helpers and font, so a change to one mode's text or spacing must be
 * made with both in mind. Only the reference to the state is stored, so that state must outlive
 * the presenter.
 */
#include "ViewModels/MenuBar/BatteryIconPresenter.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

constexpr std::string_view unknownText = "--";
constexpr double gaugeArcOpacity = 0.85;
constexpr double gaugeTrackOpacity = 0.15;
constexpr double needleOpacity = 0.9;
constexpr double borderOpacity = 0.35;

// Whole number, halves away from zero, in plain decimal; "--" for a value that is not finite.
std::string roundedText(double value) {
    // The conversion yields nothing for a value it cannot represent, so NaN becomes the unknown
    // text instead of a meaningless number.
    const auto rounded = roundedInteger<std::int64_t>(value);
    return rounded ? std::to_string(*rounded) : std::string(unknownText);
}

// The value angle of both gauges: 0 at the left end (180°), 100 at the right end (0°).
double gaugeAngle(double value) { return 180 - value * 1.8; }

}  // namespace

BatteryIconPresenter::BatteryIconPresenter(const DisplayState& state, MenuBarMode effectiveMode,
                                           bool colorEnabled)
    : state_(state), mode_(effectiveMode), colorEnabled_(colorEnabled) {}

std::string BatteryIconPresenter::wattageNumberText() const {
    const std::string& text = state_.wattageText;
    // "12W" becomes "12", while a lone "W" and texts without the unit, such as "--", stay as they
    // are.
    if (text.size() >= 2 && text.back() == 'W') return text.substr(0, text.size() - 1);
    return text;
}

std::string BatteryIconPresenter::automaticText() const {
    switch (state_.phase) {
        case PowerPhase::draining:
        case PowerPhase::supplementing:
            return state_.wattageText;
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
            // The plus sign is written here, so the magnitude is used: a smoothed value of -12.4
            // still reads "+12W".
            return "⚡+" + roundedText(std::fabs(state_.smoothedWattage)) + "W";
        case PowerPhase::full:
        case PowerPhase::bootSurge:
            return "✓";
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold:
        case PowerPhase::thermalHold:
            return state_.batteryPercent;
        case PowerPhase::noBattery:
            return std::string(unknownText);
    }
    return std::string(unknownText);
}

std::string BatteryIconPresenter::wattageText() const {
    switch (mode_) {
        case MenuBarMode::minimal:
            return wattageNumberText();
        case MenuBarMode::percentage:
            return state_.batteryPercent;
        case MenuBarMode::automatic:
            return automaticText();
        // The gauge modes paint no text, yet they still answer with the plain wattage here.
        case MenuBarMode::wattage:
        case MenuBarMode::gaugeBattery:
        case MenuBarMode::gaugePowerIn:
            return state_.wattageText;
    }
    return state_.wattageText;
}

Color BatteryIconPresenter::textColor() const {
    return colorEnabled_ ? state_.wattageColor : SystemColors::label();
}

IconRenderSignature BatteryIconPresenter::signature() const {
    switch (mode_) {
        case MenuBarMode::gaugePowerIn: {
            // An empty series counts as 0, which matches the picture: powerInGauge draws it with
            // the needle at the left end and no arc, just as it does 0.
            const double newest = state_.systemPowerInData.empty() ? 0 : state_.systemPowerInData.back();
            return {mode_, std::string("p").append(roundedText(newest)), std::nullopt};
        }
        case MenuBarMode::gaugeBattery:
            // Rounding keeps small movements from changing the signature: 79.6 and 80.4 both give
            // "b80". No colour is included because the gauges ignore the colour switch and the
            // wattage colour.
            return {mode_, std::string("b").append(roundedText(state_.batteryPercentageRaw)), std::nullopt};
        default:
            break;
    }
    std::optional<Color> color;
    // With colour coding off the field stays empty, so a change of wattage colour alone does not
    // call for a redraw.
    if (colorEnabled_) color = state_.wattageColor;
    return {mode_, wattageText(), color};
}

double BatteryIconPresenter::markHeight(const CanvasFontMetrics& metrics) {
    return std::ceil(metrics.capHeight * 1.1);
}

double BatteryIconPresenter::intrinsicWidth(const TextMeasure& measure,
                                            std::optional<CanvasSize> markSize) const {
    const auto width = [&](const std::string& text) {
        // Rounding up keeps a fractional text width from eating into the margin.
        return std::ceil(measure.textWidth(text, readoutFont));
    };
    switch (mode_) {
        case MenuBarMode::gaugeBattery:
        case MenuBarMode::gaugePowerIn:
            return gaugeWidth;
        case MenuBarMode::minimal:
            return width(wattageText()) + minimalSideMargin;
        case MenuBarMode::automatic:
        case MenuBarMode::percentage:
            return width(wattageText()) + sideMargin;
        case MenuBarMode::wattage:
            break;
    }
    // The gap is counted even without a mark. A number 20 wide gives 20 + 3 + 0 + 12 = 35, and a
    // mark 8.2 wide counts as 9 and makes it 44.
    const double mark = markSize ? std::ceil(markSize->width) : 0;
    return width(wattageNumberText()) + markGap + mark + sideMargin;
}

void BatteryIconPresenter::draw(Canvas& canvas, CanvasSize bounds,
                                std::optional<CanvasSize> markSize) const {
    switch (mode_) {
        case MenuBarMode::wattage:
            drawWattageWithMark(canvas, bounds, markSize);
            return;
        case MenuBarMode::minimal:
            drawCenteredText(canvas, bounds, wattageText());
            return;
        case MenuBarMode::automatic:
        case MenuBarMode::percentage:
            drawBordered(canvas, bounds);
            return;
        case MenuBarMode::gaugeBattery:
            drawGauge(canvas, bounds, batteryGauge(state_.batteryPercentageRaw));
            return;
        case MenuBarMode::gaugePowerIn:
            drawGauge(canvas, bounds, powerInGauge(state_.systemPowerInData));
            return;
    }
}

void BatteryIconPresenter::drawCenteredText(Canvas& canvas, CanvasSize bounds,
                                            const std::string& text) const {
    const double textWidth = canvas.textWidth(text, readoutFont);
    const CanvasFontMetrics metrics = canvas.fontMetrics(readoutFont);
    // Text is placed by its baseline, so the line box is centred first and the ascent added:
    // height 22, ascent 12 and descent 3 give a top of 3.5 and a baseline of 15.5.
    const double top = (bounds.height - (metrics.ascent + metrics.descent)) / 2;
    canvas.drawText(text, {(bounds.width - textWidth) / 2, top + metrics.ascent}, readoutFont,
                    textColor());
}

void BatteryIconPresenter::drawWattageWithMark(Canvas& canvas, CanvasSize bounds,
                                               std::optional<CanvasSize> markSize) const {
    // The mark stands in for the "W", so without one the full text with its unit is drawn.
    if (!markSize) {
        drawCenteredText(canvas, bounds, wattageText());
        return;
    }
    const std::string number = wattageNumberText();
    const double textWidth = canvas.textWidth(number, readoutFont);
    const CanvasFontMetrics metrics = canvas.fontMetrics(readoutFont);
    // Number, gap and mark are centred as one group: in a width of 60, a number of 20 and a mark
    // of 9 start at 14, with the mark at 37.
    const double x = (bounds.width - (textWidth + markGap + markSize->width)) / 2;
    // The baseline that centres the capital letters vertically.
    const double baseline = bounds.height / 2 + metrics.capHeight / 2;
    canvas.drawText(number, {x, baseline}, readoutFont, textColor());
    canvas.drawImage(markImageName, {x + textWidth + markGap,
                                     bounds.height / 2 - markSize->height / 2, markSize->width,
                                     markSize->height});
}

void BatteryIconPresenter::drawBordered(Canvas& canvas, CanvasSize bounds) const {
    // The inset of 1 at the sides leaves room for the half of the stroke that falls outside the
    // path; at a height of 22 the border is 16 high.
    const CanvasRect border{1, 3, bounds.width - 2, bounds.height - 6};
    canvas.strokeRoundedRect(border, 4, {textColor(), borderOpacity, 1, LineCap::butt});
    drawCenteredText(canvas, bounds, wattageText());
}

void BatteryIconPresenter::drawGauge(Canvas& canvas, CanvasSize bounds, const Gauge& gauge) const {
    const CanvasPoint center{bounds.width / 2, bounds.height / 2 + gaugeCenterDrop};
    // The track goes first so that the value arc and the needle lie on top of it.
    canvas.strokeArc(center, gaugeRadius, 0, 180, false,
                     {SystemColors::label(), gaugeTrackOpacity, gaugeLineWidth, LineCap::round});
    if (gauge.arcColor) {
        // This arc starts at the left end and runs over the top towards the needle, opposite to
        // the track's direction, hence the reversed flag.
        canvas.strokeArc(center, gaugeRadius, 180, gauge.angleDeg, true,
                         {*gauge.arcColor, gaugeArcOpacity, gaugeLineWidth, LineCap::round});
    }
    const double radians = gauge.angleDeg * std::numbers::pi / 180;
    // Up on screen is negative y.
    const CanvasPoint tip{center.x + needleLength * std::cos(radians),
                          center.y - needleLength * std::sin(radians)};
    canvas.strokeLine(center, tip,
                      {SystemColors::label(), needleOpacity, needleWidth, LineCap::round});
}

BatteryIconPresenter::Gauge BatteryIconPresenter::batteryGauge(double percent) {
    if (!std::isfinite(percent)) return {};
    Gauge gauge{gaugeAngle(percent), std::nullopt};
    // Up to 0.5 the needle stands alone. The colour limits are exclusive, so exactly 50 is orange
    // and exactly 20 is red.
    if (percent > 0.5) {
        gauge.arcColor = percent > 50   ? ThemeNSColors::green()
                         : percent > 20 ? ThemeNSColors::orange()
                                        : ThemeNSColors::red();
    }
    return gauge;
}

BatteryIconPresenter::Gauge BatteryIconPresenter::powerInGauge(const DisplaySeries& powerIn_W) {
    if (powerIn_W.empty()) return {};
    const double newest = powerIn_W.back();
    // The finite check comes before the upper limit, so an infinite reading draws as unknown and
    // not as a full gauge.
    if (!std::isfinite(newest) || newest < 0) return {};
    // Readings above the scale are pinned to the right end; 140 would otherwise turn the needle to
    // -72 degrees, below the arc.
    if (newest >= 100) return {0, ThemeNSColors::blue()};
    Gauge gauge{gaugeAngle(newest), std::nullopt};
    if (newest > 0.5) gauge.arcColor = ThemeNSColors::blue();
    return gauge;
}

// Built from the display state alone, so the spoken value is the same in every mode, gauges
// included.
std::string BatteryIconPresenter::accessibilityValue() const {
    return state_.batteryPercent + ", " + state_.phaseLabel + " at " + state_.wattageText;
}

}  // namespace pelmox
