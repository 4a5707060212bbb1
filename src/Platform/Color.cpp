/*
 * Builds RGBA colours from hue, saturation and brightness or from a grey level, and pairs a light
 * and a dark variant under one name. Both builders pass their components through unit(), so what
 * they return stays within 0 to 1. The system colours are function-local statics, built on the
 * first call and returned by reference from then on.
 */
#include "Platform/Color.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelmox {
namespace {

// NaN is caught first because std::clamp would hand it back; infinities end up at 0 or 1.
double unit(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

RGBAColor RGBAColor::fromHSB(double hue, double saturation, double brightness, double alpha) {
    const double s = unit(saturation);
    const double v = unit(brightness);
    // Hue wraps: 1.0 is red again, as is 0.
    const double h = std::isfinite(hue) ? (hue - std::floor(hue)) * 6 : 0;
    const double sector = std::floor(h);
    const double f = h - sector;
    // For hue 0.25 with s = v = 1, h is 1.5, so sector is 1, f is 0.5 and the result is (0.5, 1,
    // 0).
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    // A tiny negative hue can round up to h = 6; the modulo brings it back to sector 0, red.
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

namespace SystemColors {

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
    static const Color color("secondary", RGBAColor::fromWhite(0, 0.5),
                             RGBAColor::fromWhite(1, 0.55));
    return color;
}

}  // namespace SystemColors
}  // namespace pelmox
