#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace pelmox {

// The one way from double to an integer type. A cast of NaN, an infinity or a value outside the
// target's range is undefined behaviour, so every conversion goes through these.

template <std::integral I>
bool fitsInteger(double rounded) {
    constexpr int digits = std::numeric_limits<I>::digits;
    const double upperExclusive = std::ldexp(1.0, digits);
    const double lowerInclusive = std::numeric_limits<I>::is_signed ? -upperExclusive : 0.0;
    return rounded >= lowerInclusive && rounded < upperExclusive;
}

// Rounds half away from zero; no value for NaN, infinities and results out of range.
template <std::integral I>
std::optional<I> roundedInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);
    if (!fitsInteger<I>(rounded)) return std::nullopt;
    return static_cast<I>(rounded);
}

// Drops the fraction; no value for NaN, infinities and results out of range.
template <std::integral I>
std::optional<I> truncatedInteger(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    if (!fitsInteger<I>(truncated)) return std::nullopt;
    return static_cast<I>(truncated);
}

// Rounds half away from zero, clamping to the type's range; NaN gives `fallback`.
template <std::integral I>
I clampedRoundedInteger(double value, I fallback = 0) {
    if (std::isnan(value)) return fallback;
    if (auto exact = roundedInteger<I>(value)) return *exact;
    return value > 0 ? std::numeric_limits<I>::max() : std::numeric_limits<I>::min();
}

// Drops the fraction, clamping to the type's range; NaN gives `fallback`.
template <std::integral I>
I clampedTruncatedInteger(double value, I fallback = 0) {
    if (std::isnan(value)) return fallback;
    if (auto exact = truncatedInteger<I>(value)) return *exact;
    return value > 0 ? std::numeric_limits<I>::max() : std::numeric_limits<I>::min();
}

}  // namespace pelmox
