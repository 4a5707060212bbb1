#include "ViewModels/Charts/HistoricalCoverageText.h"

#include <cstdint>
#include <vector>

#include "Models/TextCase.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox::HistoricalCoverageText {

Content textContent(const HistoricalCoverageSummary& summary,
                    const std::optional<std::string>& qualityNote) {
    const std::string percent =
        std::to_string(clampedRoundedInteger<std::int64_t>(summary.coverageRatio() * 100));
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

}  // namespace pelmox::HistoricalCoverageText
