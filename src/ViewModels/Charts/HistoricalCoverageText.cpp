/*
 * Words the coverage caption and computes the coverage it can report. One function raises a stored
 * summary to what the plot draws, the other phrases a summary for display and for speech; neither
 * keeps state.
 */
#include "ViewModels/Charts/HistoricalCoverageText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Models/TextCase.h"
#include "Models/History/UnixTime.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"

namespace pelmox::HistoricalCoverageText {

Content textContent(const HistoricalCoverageSummary& summary,
                    const std::optional<std::string>& qualityNote) {
    const std::string percent =
        std::to_string(clampedRoundedInteger<std::int64_t>(summary.coverageRatio() * 100));
    // Both lists take the same parts in the same order; only the percent wording and the separator
    // differ.
    std::vector<std::string> visible{percent + "% collected"};
    std::vector<std::string> spoken{percent + " percent collected"};
    if (qualityNote && !qualityNote->empty()) {
        visible.push_back(*qualityNote);
        spoken.push_back(*qualityNote);
    }
    visible.emplace_back("sleep excluded");
    spoken.emplace_back("sleep excluded");
    return {joined(visible, " \u00B7 "), joined(spoken, ", ")};
}

std::optional<HistoricalCoverageSummary> drawnCoverage(const std::optional<HistoricalCoverageSummary>& stored,
                                                       const PowerSampleList& drawn) {
    if (!stored) return std::nullopt;
    double drawnSeconds = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        std::optional<double> sincePrevious;
        // The first sample and one after a gap get no interval, so the time across a gap is not
        // offered as collected.
        if (i > 0 && !drawn[i].precededByGap) {
            sincePrevious = secondsBetween(drawn[i - 1].timestamp, drawn[i].timestamp);
        }
        drawnSeconds += HistoricalEnergyMath::collectedSeconds(drawn[i].observedDurationS, sincePrevious);
    }
    HistoricalCoverageSummary summary = *stored;
    // Read before the collected time changes, so the cap rests on the stored window.
    const double observable = summary.observableSeconds();
    // With 300 s stored of 600 s observable, 420 s drawn gives 420 collected and 180 missing; 700
    // s drawn is capped at 600, and 200 s drawn leaves the stored 300.
    summary.collectedSeconds = std::max(summary.collectedSeconds, std::min(drawnSeconds, observable));
    summary.missingSeconds = std::max(0.0, observable - summary.collectedSeconds);
    return summary;
}

}  // namespace pelmox::HistoricalCoverageText
