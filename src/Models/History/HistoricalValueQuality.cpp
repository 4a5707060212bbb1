/*
 * Reduces many quality grades to one and reads stored grade strings.
 */
#include "Models/History/HistoricalValueQuality.h"

#include <algorithm>

namespace pelmox {

HistoricalValueQuality summarizedQuality(std::span<const HistoricalValueQuality> grades) {
    using Q = HistoricalValueQuality;
    // The list order is the precedence: one rejected row outweighs any number of measured ones. An
    // empty span matches nothing and ends as unavailable.
    for (Q grade : {Q::rejected, Q::legacy, Q::estimated, Q::inferred, Q::measured}) {
        if (std::find(grades.begin(), grades.end(), grade) != grades.end()) return grade;
    }
    return Q::unavailable;
}

HistoricalValueQuality qualityFromStored(std::string_view stored) {
    return fromRawValue<HistoricalValueQuality>(stored).value_or(
        HistoricalValueQuality::unavailable);
}

}  // namespace pelmox
