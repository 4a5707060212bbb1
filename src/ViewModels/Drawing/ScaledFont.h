#pragma once

#include "Models/Settings/SettingsEnums.h"

namespace pelmox {

// Text sizes that follow the reader. Every size a view names is a base size in points; the text
// is drawn at that size times the multiplier of the window's type size times the user's own
// text-scale multiplier (TextScaleStore).

// Font weights by their usual numeric value; any other value is allowed and draws as regular.
enum class FontWeight : int {
    ultraLight = 100,
    thin = 200,
    light = 300,
    regular = 400,
    medium = 500,
    semibold = 600,
    bold = 700,
    heavy = 800,
    black = 900,
};

// `standard` is the system's own typeface.
enum class FontDesign { standard, rounded, monospaced, serif };

// A font as a view asks for it, before scaling.
struct FontSpec {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool monospacedDigit = false;
    // Extra space between characters, in points; not scaled.
    double tracking = 0;

    bool operator==(const FontSpec&) const = default;
};

// The factor a type size applies to every text: 1.0 at the standard size (large).
double osMultiplier(DynamicTypeSize size);

// (osMultiplier(typeSize) × userMultiplier) × size, in that order.
double scaledPointSize(double size, DynamicTypeSize typeSize, double userMultiplier);

// `spec` at its scaled size.
FontSpec scaled(FontSpec spec, DynamicTypeSize typeSize, double userMultiplier);

}  // namespace pelmox
