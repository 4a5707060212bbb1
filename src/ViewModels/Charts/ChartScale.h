#pragma once

#include <string>

namespace pelmox {

// The watt scales of the history charts: a step of 1, 2 or 5 times a power of ten, and the
// labels of the scale's values.
namespace ChartScale {

// About a fifth of `span`: x = max(span, 1) / 5, then 1, 2, 5 or 10 times the power of ten
// below x (x / power < 1.5, < 3.5, < 7.5, else 10). 4 gives 1, 13 gives 2, 40 gives 10, 0.5
// gives 0.2. A span that is not a finite number counts as 1.
double niceStep(double span);

// The smallest multiple of `step` that is not below `value`; `value` itself when the step is
// not positive or either is not finite.
double roundedUpToStep(double value, double step);

// The labels of a plot's watt column, top to bottom.
struct WattLabels {
    std::string top;
    std::string middle;
    std::string bottom;
    bool operator==(const WattLabels&) const = default;
};

// The value rounded half away from zero in plain decimal digits ("-3", "12"); "—" for a value
// that is not a finite number or does not fit an integer.
std::string wholeNumber(double value);

// "4 W": the watts rounded half away from zero; "—" for a value that is not a finite number or
// does not fit an integer.
std::string formatWatts(double watts);

}  // namespace ChartScale
}  // namespace pelmox
