#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// What the habit details sheet says about a battery habit grade: a summary sentence chosen by
// the grade, naming the weakest factor when it drags the grade down, then per scored factor a
// sentence for its score band and, below 85, a suggestion. Every sentence is fixed English
// chosen by grade, factor and band. No Qt.
namespace HabitDetailsModel {

// The factors that get a row, in row order. Other keys ("Data Confidence") never do.
inline constexpr std::array<std::string_view, 4> factorOrder = {"Charge Depth", "Temperature",
                                                                "High SoC Exposure", "Cycle Pattern"};
inline constexpr std::string_view dataConfidenceKey = "Data Confidence";

struct ScoredFactor {
    std::string key;
    std::int64_t score = 0;
    bool operator==(const ScoredFactor&) const = default;
};

// "82/100" gives 82, "100" gives 100, "/100" gives 100 (empty pieces are dropped), "n/a" none:
// the first non-empty piece between slashes, when it is a whole decimal number (an optional sign,
// digits only) within 64 bits.
std::optional<std::int64_t> parseFactorScore(std::string_view text);

// The factors of factorOrder that `factors` holds with a readable score, in that order.
std::vector<ScoredFactor> scoredFactors(const std::map<std::string, std::string>& factors);

// The lowest score; the earlier factor on a tie; none without scores.
std::optional<ScoredFactor> weakest(const std::vector<ScoredFactor>& scored);

// The grade's sentence (empty for a text that is not a grade), followed, when the weakest score
// is 74 or less, by a sentence naming that factor.
std::string overallGradeExplanation(std::string_view grade, const std::optional<ScoredFactor>& weakest);

// The sentence of the factor's score band (90+, 70-89, 50-69, below 50); empty for an unknown
// factor.
std::string_view factorExplanation(std::string_view factor, std::int64_t score);

// A suggestion below 85; none from 85 up and for an unknown factor.
std::optional<std::string_view> factorAction(std::string_view factor, std::int64_t score);

// --- The sheet's own texts.
inline constexpr std::string_view title = "Battery Habit";
inline constexpr std::string_view subtitle = "Why this grade";
inline constexpr std::string_view closeLabel = "Close";
inline constexpr std::string_view dataConfidencePrefix = "Data confidence: ";
inline constexpr std::string_view actionPrefix = "\u2192 ";
inline constexpr std::string_view scoreSuffix = "/100";
inline constexpr std::string_view footnote =
    "Scoring weights: Charge Depth 30%, Temperature 25%, High SoC 25%, Cycle Pattern 20%. Final grade is "
    "the weighted sum.";

}  // namespace HabitDetailsModel
}  // namespace pelmox
