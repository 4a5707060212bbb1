/*
 * Rounds watt values to a readable scale and turns them into label text, with a dash wherever no
 * integer can be formed.
 */
#include "ViewModels/Charts/ChartScale.h"

#include <cmath>

#include "Platform/Values/NumericConversion.h"

namespace pelmox::ChartScale {

double niceStep(double span) {
    const double x = (std::isfinite(span) && span > 1 ? span : 1) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    // The mantissa runs from 1 up to 10: a span of 300 gives x 60, power 10 and mantissa 6, so the
    // step is 50.
    const double mantissa = x / power;
    if (mantissa < 1.5) return power;
    if (mantissa < 3.5) return power * 2;
    if (mantissa < 7.5) return power * 5;
    return power * 10;
}

double roundedUpToStep(double value, double step) {
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(value)) return value;
    return step * std::ceil(value / step);
}

std::string wholeNumber(double value) {
    const auto rounded = roundedInteger<long long>(value);
    return rounded ? std::to_string(*rounded) : "\u2014";
}

std::string formatWatts(double watts) {
    const std::string number = wholeNumber(watts);
    return roundedInteger<long long>(watts) ? number + " W" : number;
}

}  // namespace pelmox::ChartScale
