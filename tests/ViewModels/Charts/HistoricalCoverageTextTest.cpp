#include <gtest/gtest.h>

#include "ViewModels/Charts/HistoricalCoverageText.h"

namespace pelmox {
namespace {

HistoricalCoverageSummary coverage(double collected, double missing, double sleeping = 0) {
    HistoricalCoverageSummary summary;
    summary.collectedSeconds = collected;
    summary.missingSeconds = missing;
    summary.sleepingSeconds = sleeping;
    return summary;
}

TEST(HistoricalCoverageTextTest, CaptionAndSpokenValue) {
    const struct {
        const char* name;
        HistoricalCoverageSummary summary;
        std::optional<std::string> note;
        const char* visible;
        const char* spoken;
    } cases[] = {
        {"an eighth rounds half away", coverage(125, 875), std::nullopt,
         "13% collected · sleep excluded", "13 percent collected, sleep excluded"},
        {"all collected, sleep not counted", coverage(3600, 0, 7200), std::nullopt,
         "100% collected · sleep excluded", "100 percent collected, sleep excluded"},
        {"nothing observable", coverage(0, 0, 600), std::nullopt, "0% collected · sleep excluded",
         "0 percent collected, sleep excluded"},
        {"with a note", coverage(3, 1), std::string("estimated rails"),
         "75% collected · estimated rails · sleep excluded",
         "75 percent collected, estimated rails, sleep excluded"},
        {"an empty note is no note", coverage(1, 1), std::string(), "50% collected · sleep excluded",
         "50 percent collected, sleep excluded"},
    };
    for (const auto& row : cases) {
        const auto content = HistoricalCoverageText::textContent(row.summary, row.note);
        EXPECT_EQ(content.visible, row.visible) << row.name;
        EXPECT_EQ(content.accessibilityValue, row.spoken) << row.name;
    }
}

}  // namespace
}  // namespace pelmox
