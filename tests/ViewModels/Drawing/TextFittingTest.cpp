#include <gtest/gtest.h>

#include "Platform/Values/UTF8.h"
#include "ViewModels/Drawing/TextFitting.h"

namespace pelmox {
namespace {

// Every character is half the font size wide.
class HalfEmMeasure : public TextMeasure {
  public:
    double textWidth(std::string_view text, const CanvasFont& font) const override {
        return static_cast<double>(utf8CharacterCount(text)) * font.pixelSize / 2;
    }
    CanvasFontMetrics fontMetrics(const CanvasFont& font) const override {
        return {font.pixelSize * 0.8, font.pixelSize * 0.2, font.pixelSize * 0.7};
    }
};

TEST(TextFittingTest, ShrinksDownToTheSmallestScaleThenElides) {
    const HalfEmMeasure measure;
    const CanvasFont font{10, false};  // 5 points a character
    struct Case {
        const char* text;
        double width;
        double minimumScale;
        const char* expectedText;
        double expectedSize;
    };
    const Case cases[] = {
        {"12.5 W", 30, 0.5, "12.5 W", 10},      // fits as it is
        {"12.5 W", 24, 0.5, "12.5 W", 8},       // shrinks to 8 (6 × 4 = 24)
        {"12.5 W", 24, 1.0, "12.…", 10},         // may not shrink: elided
        {"Performance", 20, 0.5, "Perform…", 5},  // shrinks to the floor, then elides
        {"Performance", 2, 0.5, "…", 5},         // nothing fits: the ellipsis alone
        {"Perf ormance", 30, 1.0, "Perf…", 10},  // no space before the ellipsis
        {"Ünïcødé", 20, 1.0, "Ünï…", 10},        // cut between characters, not bytes
        {"x", -1, 0.5, "…", 5},                  // a negative width fits nothing
    };
    for (const auto& row : cases) {
        const auto fitted = shrinkThenElide(row.text, font, row.width, measure, row.minimumScale);
        EXPECT_EQ(fitted.text, row.expectedText) << row.text << " in " << row.width;
        EXPECT_DOUBLE_EQ(fitted.font.pixelSize, row.expectedSize) << row.text << " in " << row.width;
        EXPECT_LE(measure.textWidth(fitted.text, fitted.font), std::max(row.width, 5.0)) << row.text;
    }
}

TEST(TextFittingTest, TheFirstAlternativeThatFitsElseTheLast) {
    const HalfEmMeasure measure;
    const CanvasFont font{10, false};
    const std::vector<std::string> alternatives{"Efficiency cores", "E-cores", "E"};
    EXPECT_EQ(firstThatFits(alternatives, font, 100, measure), 0u);
    EXPECT_EQ(firstThatFits(alternatives, font, 35, measure), 1u);
    EXPECT_EQ(firstThatFits(alternatives, font, 5, measure), 2u);
    EXPECT_EQ(firstThatFits(alternatives, font, 1, measure), 2u);
    EXPECT_EQ(firstThatFits({}, font, 100, measure), 0u);
}

}  // namespace
}  // namespace pelmox
