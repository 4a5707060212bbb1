#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Models/History/HistoricalCoverageSummary.h"
#include "ViewModels/PowerViewModel/PowerSampleList.h"

namespace pelmox {

// The one-line caption under the history charts: how much of the charted time the history
// holds, as a share of the observable time, with the caller's note and always "sleep excluded".
namespace HistoricalCoverageText {

inline constexpr std::string_view calculating = "Coverage calculating…";
inline constexpr std::string_view accessibilityLabel = "Historical data quality";
// The caption's opacity of the primary colour, computed and still calculating.
inline constexpr double computedOpacity = 0.42;
inline constexpr double calculatingOpacity = 0.36;

struct Content {
    std::string visible;             // "87% collected · note · sleep excluded"
    std::string accessibilityValue;  // "87 percent collected, note, sleep excluded"
    bool operator==(const Content&) const = default;
};

// The coverage ratio in whole percent (halves away from zero); an absent or empty note is left
// out.
Content textContent(const HistoricalCoverageSummary& summary,
                    const std::optional<std::string>& qualityNote);

// The coverage a chart's caption tells: `stored`, the history's summary of the charted window,
// with its collected time raised to what the chart draws. The live readings of the last minutes
// reach the chart before the history holds them, so the caption never says less than the plot
// shows. The drawn samples count as the history's readings do (their own observed time, else
// the time since the one before when no gap lies between them), never beyond the window's
// observable time. None while `stored` is not known yet.
std::optional<HistoricalCoverageSummary> drawnCoverage(const std::optional<HistoricalCoverageSummary>& stored,
                                                       const PowerSampleList& drawn);

}  // namespace HistoricalCoverageText
}  // namespace pelmox
