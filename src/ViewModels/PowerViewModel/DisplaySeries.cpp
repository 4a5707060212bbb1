/*
 * Replaces NaN at each way into the series, so the stored vector can be compared and handed out
 * without further checks.
 */
#include "ViewModels/PowerViewModel/DisplaySeries.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelmox {

namespace {

double withoutNaN(double value) {
    return std::isnan(value) ? 0 : value;
}

}  // namespace

DisplaySeries::DisplaySeries(std::vector<double> values) : values_(std::move(values)) {
    std::transform(values_.begin(), values_.end(), values_.begin(), withoutNaN);
}

// Delegates so that a braced list gets the same replacement as a vector.
DisplaySeries::DisplaySeries(std::initializer_list<double> values)
    : DisplaySeries(std::vector<double>(values)) {}

void DisplaySeries::push_back(double value) {
    values_.push_back(withoutNaN(value));
}

}  // namespace pelmox
