/*
 * Rates how well readings cover a time range, first as a plain ratio of collected to observable
 * time, then as a confidence that subtracts capped penalties from that ratio.
 */
#include "Models/History/HistoricalCoverageSummary.h"

#include <algorithm>

namespace pelmox {
namespace {

// NaN compares false everywhere, so it lands on the lower bound.
double clampedUnit(double value) {
    if (!(value > 0)) return 0;
    return std::min(value, 1.0);
}

}  // namespace

double HistoricalCoverageSummary::observableSeconds() const {
    // Each part is floored at zero so a negative duration can't cancel out the other.
    return std::max(collectedSeconds, 0.0) + std::max(missingSeconds, 0.0);
}

double HistoricalCoverageSummary::coverageRatio() const {
    const double observable = observableSeconds();
    if (!(observable > 0)) return 0;
    return clampedUnit(collectedSeconds / observable);
}

double HistoricalCoverageSummary::confidence() const {
    if (!(collectedSeconds > 0)) return 0;
    // The penalties reach their caps at 50 rejected and 125 estimated readings. With 90 s
    // collected, 10 s missing, 5 rejected and 50 estimated: 0.9 - 0.05 - 0.1 = 0.75.
    const double rejectedPenalty = std::min(static_cast<double>(rejectedCount) * 0.01, 0.5);
    const double estimatedPenalty = std::min(static_cast<double>(estimatedCount) * 0.002, 0.25);
    return clampedUnit(coverageRatio() - rejectedPenalty - estimatedPenalty);
}

}  // namespace pelmox
