/*
 * Checks how the habit details turn factor texts into scores, sentences and suggestions. A text
 * such as "82/100" is parsed to a whole number, the known factors that parse form a list, and the
 * lowest of them is named in the summary of the overall grade. Each score also picks an
 * explanation by band and, when low enough, a suggestion. Unknown grades and factors give empty
 * text or nothing instead of an error.
 */
#include <gtest/gtest.h>

#include "ViewModels/Dashboard/HabitDetailsModel.h"

namespace pelmox {
namespace {

namespace Details = HabitDetailsModel;
using HabitFactors = std::map<std::string, std::string>;

// Empty pieces before a slash are skipped, so "/100" gives 100. The first piece that is not empty
// must be a whole number in full: "82.5/100" is refused and does not go on to 100.
TEST(HabitDetailsModelTest, FactorScoresAreTheFirstWholeNumberBetweenSlashes) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // One sign is accepted, two are not. One past the largest 64-bit value gives nullopt instead
    // of wrapping or clamping.
    const Case cases[] = {
        {"82/100", 82},       {"100", 100},        {"/100", 100},      {"n/a", std::nullopt},
        {"", std::nullopt},   {"/", std::nullopt}, {"+7/100", 7},      {"-3/100", -3},
        {"+-3", std::nullopt}, {"8 2/100", std::nullopt}, {"82.5/100", std::nullopt},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", std::nullopt}, {"+", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Details::parseFactorScore(c.text), c.expected);
    }
}

TEST(HabitDetailsModelTest, OnlyKnownReadableFactorsScoreAndTheFirstLowestIsTheWeakest) {
    // "Mystery" has the lowest score but an unknown name, and "n/a" has no number, so neither may
    // become the weakest factor.
    const HabitFactors factors{{"Charge Depth", "80/100"},
                          {"Temperature", "60/100"},
                          {"High SoC Exposure", "60/100"},
                          {"Cycle Pattern", "n/a"},
                          {"Data Confidence", "62% \u00b7 18 temp days"},
                          {"Mystery", "1/100"}};
    const auto scored = Details::scoredFactors(factors);
    ASSERT_EQ(scored.size(), 3u);
    EXPECT_EQ(scored[0], (Details::ScoredFactor{"Charge Depth", 80}));
    // High SoC Exposure comes after Temperature here although the map sorts it first, so the list
    // has an order of its own. That order settles the tie at 60 in favour of Temperature.
    EXPECT_EQ(scored[2], (Details::ScoredFactor{"High SoC Exposure", 60}));
    EXPECT_EQ(Details::weakest(scored), (Details::ScoredFactor{"Temperature", 60}));
    EXPECT_EQ(Details::weakest({}), std::nullopt);
}

TEST(HabitDetailsModelTest, TheSummaryNamesTheWeakestFactorOnlyAt74OrBelow) {
    const Details::ScoredFactor temperature{"Temperature", 60};
    EXPECT_EQ(Details::overallGradeExplanation("C-", temperature),
              "Below average \u2014 noticeable calendar-aging acceleration. The temperature sub-score (60/100) is the "
              "main drag \u2014 the per-factor breakdown below shows what moves it.");
    // 75 is the first score too good to be called a drag, so the grade's sentence stands alone; 74
    // just below adds the second one. The factor's name is put in lower case, "SoC" included.
    EXPECT_EQ(Details::overallGradeExplanation("B", Details::ScoredFactor{"Cycle Pattern", 75}), "Good overall.");
    EXPECT_EQ(Details::overallGradeExplanation("B", Details::ScoredFactor{"High SoC Exposure", 74}),
              "Good overall. The high soc exposure sub-score (74/100) is the main drag \u2014 the per-factor "
              "breakdown below shows what moves it.");
    EXPECT_EQ(Details::overallGradeExplanation("A+", std::nullopt),
              "Textbook routine \u2014 your habits match long-life best practices.");
    // A text that is no grade has no sentence of its own.
    EXPECT_EQ(Details::overallGradeExplanation("Z", std::nullopt), "");
    // Grades are matched by exact case, so "a+" has no sentence. The part about the weakest factor
    // is still added, with its leading space; rfind from position 0 tests for that beginning.
    EXPECT_EQ(Details::overallGradeExplanation("a+", temperature).rfind(" The temperature", 0), 0u);
}

TEST(HabitDetailsModelTest, BandsIncludeTheirLowerBoundAndSuggestionsStopAt85) {
    struct Case {
        std::int64_t score;
        const char* explanation;
        bool suggests;
    };
    // The bands start at 90, 70 and 50, and each pair of rows stands on both sides of a limit.
    // Suggestions follow a separate limit inside the second band: 85 and 84 share their
    // explanation, but only 84 gets a suggestion.
    const Case cases[] = {
        {90, "Sessions stay in the 20\u201385% longevity band.", false},
        {89, "Mostly in-range with occasional excursions outside 20\u201385%.", false},
        {85, "Mostly in-range with occasional excursions outside 20\u201385%.", false},
        {84, "Mostly in-range with occasional excursions outside 20\u201385%.", true},
        {70, "Mostly in-range with occasional excursions outside 20\u201385%.", true},
        {69, "Frequent drifts \u2014 some deep discharges or full top-ups.", true},
        {50, "Frequent drifts \u2014 some deep discharges or full top-ups.", true},
        {49, "Regular extremes: sessions often go below 20% or above 85%.", true},
        {-5, "Regular extremes: sessions often go below 20% or above 85%.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(Details::factorExplanation("Charge Depth", c.score), c.explanation);
        EXPECT_EQ(Details::factorAction("Charge Depth", c.score).has_value(), c.suggests);
    }
    EXPECT_EQ(Details::factorExplanation("Temperature", 95), "Cool operation, average max \u226447\u00b0C.");
    EXPECT_EQ(Details::factorExplanation("Cycle Pattern", 10),
              "Pathological cycling: full-depletion runs or chronic top-off at 100%.");
    EXPECT_EQ(Details::factorAction("High SoC Exposure", 10)->rfind("Enable Battery \u2192 Optimized", 0), 0u);
    // Data Confidence is not a scored habit, so it has neither an explanation nor a suggestion,
    // however low the number.
    EXPECT_EQ(Details::factorExplanation("Data Confidence", 50), "");
    EXPECT_EQ(Details::factorAction("Data Confidence", 10), std::nullopt);
}

}  // namespace
}  // namespace pelmox
