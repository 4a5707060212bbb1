/*
 * Builds sRGB colours from other notations and makes faded copies of named light and dark pairs.
 * The conversions pass their inputs through unit(), so the components they return stay within 0
 * and 1; hue wraps instead. The system colours are function-local statics, built on first use and
 * returned by reference.
 */
#include "Platform/Values/Color.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

// NaN is dealt with first, because it fails both comparisons of std::clamp and would come through
// unchanged.
double unit(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

// The sRGB transfer function, both ways (Display P3 uses the same curve).
double linearised(double encoded) {
    // The two branches meet at the threshold: 0.04045 / 12.92 is about 0.0031308, where encoded()
    // switches back.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double encoded(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

}  // namespace

RGBAColor RGBAColor::fromDisplayP3(double red, double green, double blue, double alpha) {
    // The matrix mixes light intensities, so the components are linearised first and encoded again
    // afterwards. Each of its rows sums to about 1, which keeps greys grey.
    const double r = linearised(unit(red));
    const double g = linearised(unit(green));
    const double b = linearised(unit(blue));
    // Linear Display P3 to linear sRGB, both with the D65 white point.
    const double sr = 1.2249401 * r - 0.2249404 * g;
    const double sg = -0.0420569 * r + 1.0420571 * g;
    const double sb = -0.0196376 * r - 0.0786361 * g + 1.0982735 * b;
    // The inner unit() clips to the sRGB gamut before the curve: pure P3 red gives about 1.225,
    // -0.042 and -0.020, hence (1, 0, 0). The outer one absorbs rounding.
    return {unit(encoded(unit(sr))), unit(encoded(unit(sg))), unit(encoded(unit(sb))),
            unit(alpha)};
}

RGBAColor RGBAColor::fromHSB(double hue, double saturation, double brightness, double alpha) {
    const double s = unit(saturation);
    const double v = unit(brightness);
    // Hue wraps: 1.0 is red again, as is 0.
    const double h = std::isfinite(hue) ? (hue - std::floor(hue)) * 6 : 0;
    // The sector is one of six parts of the colour circle and f the position within it. Hue 0.5 at
    // full saturation and brightness gives h = 3, f = 0 and so (0, 1, 1), cyan.
    const double sector = std::floor(h);
    const double f = h - sector;
    // Within a sector p is the lowest component, q falls from v to p and t rises from p to v.
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    // A tiny negative hue can round to h = 6; the remainder turns that into sector 0.
    switch (static_cast<int>(sector) % 6) {
        case 0:
            return {v, t, p, unit(alpha)};
        case 1:
            return {q, v, p, unit(alpha)};
        case 2:
            return {p, v, t, unit(alpha)};
        case 3:
            return {p, q, v, unit(alpha)};
        case 4:
            return {t, p, v, unit(alpha)};
        default:
            return {v, p, q, unit(alpha)};
    }
}

RGBAColor RGBAColor::fromWhite(double white, double alpha) {
    const double w = unit(white);
    return {w, w, w, unit(alpha)};
}

Color::Color(std::string name, RGBAColor light, RGBAColor dark)
    : name_(std::move(name)), light_(light), dark_(dark) {}

Color Color::fixed(std::string name, RGBAColor rgba) {
    return Color(std::move(name), rgba, rgba);
}

// The alpha is scaled and not replaced: 0.85 at opacity 0.5 becomes 0.425. The name carries the
// clamped factor, so an opacity of 1.5 gives "@1".
Color withOpacity(const Color& color, double opacity) {
    const double factor = unit(opacity);
    auto faded = [factor](RGBAColor rgba) {
        rgba.alpha *= factor;
        return rgba;
    };
    return Color(color.name() + "@" + formatShortest(factor), faded(color.light()),
                 faded(color.dark()));
}

namespace SystemColors {

const Color& primary() {
    static const Color color("primary", RGBAColor::fromWhite(0), RGBAColor::fromWhite(1));
    return color;
}

const Color& label() {
    static const Color color("labelColor", RGBAColor::fromWhite(0, 0.85),
                             RGBAColor::fromWhite(1, 0.85));
    return color;
}

const Color& secondaryLabel() {
    static const Color color("secondaryLabelColor", RGBAColor::fromWhite(0, 0.5),
                             RGBAColor::fromWhite(1, 0.55));
    return color;
}

const Color& secondary() {
    // Has the same variants as secondaryLabel(), but the two compare unequal because their names
    // differ.
    static const Color color("secondary", RGBAColor::fromWhite(0, 0.5),
                             RGBAColor::fromWhite(1, 0.55));
    return color;
}

const Color& accent() {
    static const Color color("controlAccentColor", RGBAColor{0, 122 / 255.0, 1},
                             RGBAColor{10 / 255.0, 132 / 255.0, 1});
    return color;
}

}  // namespace SystemColors
}  // namespace pelmox
