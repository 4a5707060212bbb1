/*
 * Turns a grade and per-factor score texts into the explanations of the habit details sheet. The
 * path runs from the raw factor map through scoredFactors, which parses each text with
 * parseFactorScore, to weakest, whose result overallGradeExplanation takes beside the grade.
 * factorExplanation and factorAction then take one factor and score at a time. The wording lives
 * in two constant tables searched by exact text, so nothing here keeps state between calls.
 */
#include "ViewModels/Dashboard/HabitDetailsModel.h"

#include <algorithm>
#include <charconv>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

struct HabitGradeSentence {
    std::string_view grade;
    std::string_view sentence;
};

// The match is exact and case-sensitive, so "b+" or "B " finds no sentence. The declared size has
// to follow the number of rows.
constexpr std::array<HabitGradeSentence, 13> gradeSentences = {{
    {"A+", "Textbook routine \u2014 your habits match long-life best practices."},
    {"A", "Excellent \u2014 very close to ideal."},
    {"A-", "Great overall."},
    {"B+", "Good \u2014 a couple of small tweaks would push you into A-range."},
    {"B", "Good overall."},
    {"B-", "Decent \u2014 a habit or two is measurably shortening battery life."},
    {"C+", "Fair \u2014 worth adjusting at least one factor."},
    {"C", "Fair \u2014 multiple factors are drifting from ideal."},
    {"C-", "Below average \u2014 noticeable calendar-aging acceleration."},
    {"D+", "Poor \u2014 your routine is meaningfully shortening battery life."},
    {"D", "Poor \u2014 several habits are compounding damage."},
    {"D-", "Poor \u2014 battery life will be noticeably shorter than expected."},
    {"F", "Critical \u2014 this pattern will shorten battery life significantly."},
}};

// Per factor: the band sentences from the best band down, then the suggestion.
struct HabitFactorTexts {
    std::string_view factor;
    std::array<std::string_view, 4> bands;
    std::string_view action;
};

// The factor names must equal the entries of factorOrder letter for letter. A name changed in one
// place alone still gets its score, but its explanation turns empty and its suggestion disappears.
constexpr std::array<HabitFactorTexts, 4> factorTexts = {{
    {"Charge Depth",
     {"Sessions stay in the 20\u201385% longevity band.",
      "Mostly in-range with occasional excursions outside 20\u201385%.",
      "Frequent drifts \u2014 some deep discharges or full top-ups.",
      "Regular extremes: sessions often go below 20% or above 85%."},
     "Try to unplug before 90% and top up before dropping under 20% \u2014 shallow cycles in the 20\u201380% "
     "band extend cell life the most."},
    {"Temperature",
     {"Cool operation, average max \u226447\u00b0C.",
      "Normal M-series temps (~47\u201352\u00b0C) under routine load.",
      "Warm (~53\u201357\u00b0C) \u2014 sustained heavy workloads.",
      "Hot (\u226557\u00b0C) \u2014 sustained heat accelerates aging."},
     "Keep the Mac off soft surfaces (beds, laps) and watch for background jobs pinning CPU; thermal stress "
     "compounds with high SoC."},
    {"High SoC Exposure",
     {"Mostly below 80% \u2014 matches Apple Optimized Battery Charging's target.",
      "Time spent around 80\u201385% \u2014 slightly above ideal but not harmful.",
      "Frequent time at 85\u201390%. A charge limiter would help.",
      "Often sits at 90%+. Calendar aging is accelerated at high dwell SoC."},
     "Enable Battery \u2192 Optimized Battery Charging in System Settings, or unplug once you hit 80%. "
     "Dwelling at 90\u2013100% is the biggest calendar-aging driver."},
    {"Cycle Pattern",
     {"Healthy \u2014 either shallow holding at safe SoC or moderate 20\u201360% cycles.",
      "Mostly healthy with some borderline patterns (85\u201390% SoC, or deep cycles).",
      "Either sitting near 100% or cycles deeper than ideal.",
      "Pathological cycling: full-depletion runs or chronic top-off at 100%."},
     "Avoid full 0\u2192100% charges in a single run; partial cycles (e.g. 40\u219280) count as less than one "
     "full cycle of wear."},
}};

// These two limits are independent of the band edges in scoreBandOf. A score of 87 sits in the
// second band without a suggestion, 80 sits in the same band with one, and a weakest score must
// fall to 74 before the summary names it.
constexpr std::int64_t suggestionBelow = 85;
constexpr std::int64_t dragAtMost = 74;

// The pointer leads into the constant table, so it stays valid for the whole run; callers must
// handle null for an unknown factor.
const HabitFactorTexts* factorTextsOf(std::string_view factor) {
    const auto found = std::find_if(factorTexts.begin(), factorTexts.end(),
                                    [&](const HabitFactorTexts& texts) { return texts.factor == factor; });
    return found == factorTexts.end() ? nullptr : &*found;
}

// The result indexes the four-entry bands array, so it must stay within 0 to 3. Scores outside 0
// to 100 need no check: 120 lands in band 0 and -5 in band 3.
std::size_t scoreBandOf(std::int64_t score) {
    if (score >= 90) return 0;
    if (score >= 70) return 1;
    if (score >= 50) return 2;
    return 3;
}

}  // namespace

std::optional<std::int64_t> HabitDetailsModel::parseFactorScore(std::string_view text) {
    std::string_view piece;
    // Drops empty leading pieces. For "//7" the first two pieces are empty and text shrinks to
    // "7"; no slash is found there, so substr takes all of it.
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        piece = text.substr(0, slash);
        if (!piece.empty()) break;
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
    }
    // Reached with an empty piece when the text is empty or holds nothing but slashes; front()
    // below needs at least one character.
    if (piece.empty()) return std::nullopt;
    // from_chars takes no "+"; a second sign or an empty number after one is no number.
    if (piece.front() == '+') {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first character it cannot use without reporting an error, so "82.5"
    // parses as 82 with end at the dot. Comparing end with the piece's end rejects that; error
    // covers a missing number and a value beyond 64 bits.
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

std::vector<HabitDetailsModel::ScoredFactor> HabitDetailsModel::scoredFactors(
    const std::map<std::string, std::string>& factors) {
    std::vector<ScoredFactor> scored;
    // Walking factorOrder rather than the map gives row order instead of the map's alphabetical
    // order, and weakest relies on that order to settle ties. A missing or unreadable factor is
    // left out, not counted as 0, so it cannot become the weakest.
    for (std::string_view name : factorOrder) {
        const auto found = factors.find(std::string(name));
        if (found == factors.end()) continue;
        if (auto score = parseFactorScore(found->second)) scored.push_back({std::string(name), *score});
    }
    return scored;
}

std::optional<HabitDetailsModel::ScoredFactor> HabitDetailsModel::weakest(const std::vector<ScoredFactor>& scored) {
    // min_element keeps the first of equal scores.
    const auto lowest = std::min_element(scored.begin(), scored.end(),
                                         [](const ScoredFactor& a, const ScoredFactor& b) { return a.score < b.score; });
    // An empty list makes min_element return end(), which must not be dereferenced.
    if (lowest == scored.end()) return std::nullopt;
    return *lowest;
}

std::string HabitDetailsModel::overallGradeExplanation(std::string_view grade,
                                                       const std::optional<ScoredFactor>& weakest) {
    std::string summary;
    const auto found = std::find_if(gradeSentences.begin(), gradeSentences.end(),
                                    [&](const HabitGradeSentence& entry) { return entry.grade == grade; });
    if (found != gradeSentences.end()) summary = found->sentence;
    // This depends on the score alone, so the sentence can follow any grade, even a high one with
    // a single poor factor.
    if (weakest && weakest->score <= dragAtMost) {
        summary += " The " + asciiLowercased(weakest->key) + " sub-score (" + std::to_string(weakest->score) +
                   "/100) is the main drag \u2014 the per-factor breakdown below shows what moves it.";
    }
    return summary;
}

std::string_view HabitDetailsModel::factorExplanation(std::string_view factor, std::int64_t score) {
    const HabitFactorTexts* texts = factorTextsOf(factor);
    // The view refers to a string literal, so callers may keep it without copying.
    return texts ? texts->bands[scoreBandOf(score)] : std::string_view{};
}

std::optional<std::string_view> HabitDetailsModel::factorAction(std::string_view factor, std::int64_t score) {
    // The score is tested first, so a high score gives no suggestion whether or not the factor is
    // known.
    if (score >= suggestionBelow) return std::nullopt;
    const HabitFactorTexts* texts = factorTextsOf(factor);
    if (!texts) return std::nullopt;
    return texts->action;
}

}  // namespace pelmox
