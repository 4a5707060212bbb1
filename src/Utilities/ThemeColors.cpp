/*
 * Builds the application's named colours from HSB, RGB or white values and hands out references to
 * them. A macro generates the accessors, each with a function-local static, so a colour is
 * constructed on its first call, once even when threads race, and later calls return the same
 * object.
 */
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

struct HSB {
    double hue;
    double saturation;
    double brightness;
};

struct RGB {
    double red;
    double green;
    double blue;
};

// Takes the dark variant first but passes the light one first, the order Color expects; swapping
// either side alone would exchange the two appearances.
Color hsbColor(const char* name, HSB dark, HSB light) {
    return Color(name, RGBAColor::fromHSB(light.hue, light.saturation, light.brightness),
                 RGBAColor::fromHSB(dark.hue, dark.saturation, dark.brightness));
}

Color rgbColor(const char* name, RGB dark, RGB light) {
    return Color(name, RGBAColor{light.red, light.green, light.blue, 1},
                 RGBAColor{dark.red, dark.green, dark.blue, 1});
}

// One opaque value without a light and dark pair, for colours whose variant the caller picks by
// name.
Color fixedColor(const char* name, RGB rgb) {
    return Color::fixed(name, RGBAColor{rgb.red, rgb.green, rgb.blue, 1});
}

}  // namespace

// Each colour lists its dark variant first, then the light one.
#define PELMOX_COLOR(ns, fn, make)   \
    const Color& ns::fn() {          \
        static const Color c = make; \
        return c;                    \
    }

// In dark, blue has brightness 0.9, in light 0.69, so it stays readable on a pale background.
// silver calls Color directly and so lists its light value, 0.42, before its dark one, 0.92.
PELMOX_COLOR(ThemeColors, green, hsbColor("green", {0.35, 0.7, 0.8}, {0.35, 0.85, 0.45}))
PELMOX_COLOR(ThemeColors, red, hsbColor("red", {0.0, 0.7, 0.85}, {0.0, 0.8, 0.6}))
PELMOX_COLOR(ThemeColors, blue, hsbColor("blue", {0.53, 0.66, 0.9}, {0.53, 0.85, 0.69}))
PELMOX_COLOR(ThemeColors, orange, hsbColor("orange", {0.08, 0.75, 0.85}, {0.06, 0.9, 0.8}))
PELMOX_COLOR(ThemeColors, yellow, hsbColor("yellow", {0.13, 0.7, 0.85}, {0.12, 0.85, 0.55}))
PELMOX_COLOR(ThemeColors, teal, hsbColor("teal", {0.5, 0.6, 0.8}, {0.5, 0.8, 0.45}))
PELMOX_COLOR(ThemeColors, purple, hsbColor("purple", {0.77, 0.55, 0.8}, {0.77, 0.7, 0.52}))
PELMOX_COLOR(ThemeColors, forecast, hsbColor("forecast", {0.77, 0.55, 0.9}, {0.77, 0.7, 0.56}))
PELMOX_COLOR(ThemeColors, beige, rgbColor("beige", {0.922, 0.859, 0.698}, {0.486, 0.435, 0.302}))
PELMOX_COLOR(ThemeColors, gold, hsbColor("gold", {0.115, 0.78, 0.92}, {0.115, 0.85, 0.62}))
PELMOX_COLOR(ThemeColors, silver,
             Color("silver", RGBAColor::fromWhite(0.42), RGBAColor::fromWhite(0.92)))
PELMOX_COLOR(ThemeColors, rust, hsbColor("rust", {0.045, 0.7, 0.78}, {0.045, 0.85, 0.58}))
PELMOX_COLOR(ThemeNSColors, pink, hsbColor("pink", {0.93, 0.5, 0.85}, {0.93, 0.7, 0.55}))

PELMOX_COLOR(DashboardColors, windowBackground,
             rgbColor("windowBackground", {0.031, 0.039, 0.055}, {0.957, 0.969, 0.98}))
PELMOX_COLOR(DashboardColors, textPrimaryDark, fixedColor("textPrimaryDark", {0.894, 0.91, 0.941}))
PELMOX_COLOR(DashboardColors, textPrimaryLight, fixedColor("textPrimaryLight", {0.086, 0.11, 0.165}))
PELMOX_COLOR(DashboardColors, textSecondaryDark,
             fixedColor("textSecondaryDark", {0.533, 0.573, 0.651}))
PELMOX_COLOR(DashboardColors, textSecondaryLight,
             fixedColor("textSecondaryLight", {0.29, 0.325, 0.416}))
PELMOX_COLOR(DashboardColors, textTertiaryDark, fixedColor("textTertiaryDark", {0.29, 0.322, 0.408}))
PELMOX_COLOR(DashboardColors, textTertiaryLight,
             fixedColor("textTertiaryLight", {0.522, 0.565, 0.659}))

#undef PELMOX_COLOR

const Color& DashboardColors::electricBlue() {
    // Returns the very same object as blue(), so its name stays "blue" and a change to that colour
    // reaches the dashboard too.
    return ThemeColors::blue();
}

}  // namespace pelmox
