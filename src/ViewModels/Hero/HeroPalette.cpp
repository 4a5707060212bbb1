/*
 * Supplies the hero's colours as named tokens that pair a light with a dark value. The fixed ones
 * are function-local statics, built on the first call and returned by reference, while stroke,
 * faded and byAppearance build a new token on each call. Names made from the opacities or the base
 * colour keep derived tokens apart. The functions that take a phase or a battery level only choose
 * among tokens and compute no blends.
 */
#include "ViewModels/Hero/HeroPalette.h"

#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/CanvasTextCache.h"

namespace pelmox::HeroPalette {
namespace {

RGBAColor black(double alpha) { return {0, 0, 0, alpha}; }
RGBAColor white(double alpha) { return {1, 1, 1, alpha}; }
RGBAColor srgb(double red, double green, double blue) { return {red, green, blue, 1}; }

// Multiplies the alpha instead of replacing it, so a colour at 0.5 faded by 0.5 ends at 0.25.
RGBAColor withAlpha(RGBAColor rgba, double opacity) {
    rgba.alpha *= opacity;
    return rgba;
}

// A thermal hold does not count here: incoming power stays electric blue in it, although
// macBatteryColor has a yellow for that phase.
bool held(PowerPhase phase) {
    return phase == PowerPhase::onHold || phase == PowerPhase::chargeLimitHold;
}

}  // namespace

Color byAppearance(const char* name, RGBAColor light, RGBAColor dark) {
    return Color(name, light, dark);
}

// The parameters come dark first but Color takes light first, hence the swap: stroke(0.12, 0.16)
// is black at 0.16 in light and white at 0.12 in dark.
Color stroke(double darkOpacity, double lightOpacity) {
    return Color("hero.stroke." + cacheNumberText(darkOpacity) + "/" + cacheNumberText(lightOpacity),
                 black(lightOpacity), white(darkOpacity));
}

Color faded(const Color& color, double opacity) {
    return Color(color.name() + "*" + cacheNumberText(opacity), withAlpha(color.light(), opacity),
                 withAlpha(color.dark(), opacity));
}

// The order here is light first, the reverse of stroke. Fading textSecondary by 0.5 and 1 halves
// its light alpha from 0.5 to 0.25 and leaves the dark one at 1.
Color faded(const Color& color, double lightOpacity, double darkOpacity) {
    return Color(color.name() + "*" + cacheNumberText(lightOpacity) + "/" + cacheNumberText(darkOpacity),
                 withAlpha(color.light(), lightOpacity), withAlpha(color.dark(), darkOpacity));
}

const Color& textPrimary() {
    static const Color color("hero.textPrimary", black(0.85), srgb(0.894, 0.91, 0.941));
    return color;
}

const Color& textSecondary() {
    static const Color color("hero.textSecondary", black(0.5), srgb(0.533, 0.573, 0.651));
    return color;
}

const Color& textTertiary() {
    static const Color color("hero.textTertiary", black(0.35), srgb(0.29, 0.322, 0.408));
    return color;
}

const Color& shapeFill() {
    static const Color color("hero.shapeFill", black(0.03), srgb(0.082, 0.102, 0.141));
    return color;
}

const Color& shapeStroke() {
    static const Color color = stroke(0.12, 0.16);
    return color;
}

const Color& subtleStroke() {
    static const Color color = stroke(0.06, 0.08);
    return color;
}

const Color& networkCableColor() {
    static const Color color = stroke(0.25, 0.30);
    return color;
}

const Color& cableColor() {
    static const Color color("hero.cable", withAlpha(DashboardColors::electricBlue().light(), 0.5),
                             withAlpha(DashboardColors::electricBlue().dark(), 0.35));
    return color;
}

const Color& powerPillColor(PowerPhase phase) {
    return held(phase) ? ThemeColors::beige() : DashboardColors::electricBlue();
}

// Both variants are built on the first call, whatever the phase, and later calls only pick one;
// the base colour's name in the token tells them apart.
const Color& powerInCableColor(PowerPhase phase) {
    static const auto make = [](const Color& base) {
        return Color("hero.powerIn." + base.name(), withAlpha(base.light(), 0.7), withAlpha(base.dark(), 0.55));
    };
    static const Color heldColor = make(ThemeColors::beige());
    static const Color flowing = make(DashboardColors::electricBlue());
    return held(phase) ? heldColor : flowing;
}

const Color& instrumentCasing() {
    static const Color color("hero.instrumentCasing", srgb(0.96, 0.97, 0.98), srgb(0.075, 0.09, 0.126));
    return color;
}

const Color& instrumentHighlight() {
    static const Color color("hero.instrumentHighlight", white(0.65), white(0.08));
    return color;
}

const Color& instrumentShadow() {
    static const Color color("hero.instrumentShadow", black(0.12), black(0.55));
    return color;
}

const Color& instrumentHairline() {
    static const Color color = stroke(0.10, 0.12);
    return color;
}

// The thresholds are tested from the top down, so each needs only its lower bound: 60 is green, 59
// yellow, 24 and anything lower red.
const Color& batteryColor(int level) {
    if (level >= 100) return ThemeColors::beige();
    if (level >= 60) return ThemeColors::green();
    if (level >= 25) return ThemeColors::yellow();
    return ThemeColors::red();
}

// The measured flow outranks the phase: at -0.6 W the result is orange even when the phase is
// full, while exactly -0.5 W still goes on to the phase.
const Color& macBatteryColor(double batteryWatts, PowerPhase phase, double batteryPercent) {
    if (batteryWatts < -0.5) return ThemeColors::orange();
    switch (phase) {
        case PowerPhase::draining:
        case PowerPhase::supplementing: return ThemeColors::orange();
        case PowerPhase::full: return ThemeColors::blue();
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold: return ThemeColors::beige();
        case PowerPhase::thermalHold: return ThemeColors::yellow();
        // These phases say nothing about the colour, so they leave the switch and the charge
        // percentage decides; a percentage that is not a number fails the comparison and gives
        // red.
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
        case PowerPhase::bootSurge:
        case PowerPhase::noBattery: break;
    }
    return batteryPercent > 20 ? ThemeColors::blue() : ThemeColors::red();
}

}  // namespace pelmox::HeroPalette
