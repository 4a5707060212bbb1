#pragma once

#include <cstdint>

namespace pelmox {

// How completely a time range is covered by readings. Seconds; counts of readings.
struct HistoricalCoverageSummary {
    double collectedSeconds = 0;
    double sleepingSeconds = 0;
    double missingSeconds = 0;
    std::int64_t rejectedCount = 0;
    std::int64_t estimatedCount = 0;  // estimated, inferred or legacy readings

    // Collected plus missing time; sleep is not observable.
    double observableSeconds() const;
    // Collected share of the observable time, 0-1; 0 when nothing was observable.
    double coverageRatio() const;
    // The coverage ratio lowered for rejected and estimated readings, 0-1; 0 without collection.
    double confidence() const;

    bool operator==(const HistoricalCoverageSummary&) const = default;
};

}  // namespace pelmox
