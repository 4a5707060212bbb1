/*
 * Checks the conversion of doubles to integer types and of numbers to and from text. The
 * conversion tests feed values at and just past the edge of a target type straight to the
 * templates. The text tests run inside a fixture that changes the numeric locale for the whole
 * process and restores it afterwards. The last test joins both directions by parsing what the
 * formatter wrote.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The 64-bit maximum is about
// 9.22e18, so 9.3e18 has no result, while -2^63 is exactly representable as a double and is
// accepted as the minimum.
TEST(NumericConversionTest, RoundedIntegerRejectsWhatACastCannotHold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double input;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {2.5, 3},           {-2.5, -3},        {2.4999, 2},        {0.0, 0},
        {nan, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
        {9.3e18, std::nullopt},                 {-9.3e18, std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(roundedInteger<std::int64_t>(c.input), c.expected);
    }
    EXPECT_EQ(roundedInteger<std::uint8_t>(255.4), 255);
    // The range test applies to the rounded value: 255.4 becomes 255 and fits, 255.5 becomes 256
    // and does not. In the same way -0.4 rounds to zero, which an unsigned type can hold.
    EXPECT_EQ(roundedInteger<std::uint8_t>(255.5), std::nullopt);
    EXPECT_EQ(roundedInteger<std::uint32_t>(-0.4), 0u);
    EXPECT_EQ(roundedInteger<std::uint32_t>(-0.6), std::nullopt);
    EXPECT_EQ(roundedInteger<std::int32_t>(2147483647.4), 2147483647);
    EXPECT_EQ(roundedInteger<std::int32_t>(2147483647.5), std::nullopt);
}

TEST(NumericConversionTest, TruncatedAndClampedVariants) {
    EXPECT_EQ(truncatedInteger<int>(-2.9), -2);
    EXPECT_EQ(truncatedInteger<int>(std::nan("")), std::nullopt);
    EXPECT_EQ(clampedRoundedInteger<int>(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(clampedRoundedInteger<int>(-1e300), std::numeric_limits<int>::min());
    // NaN is nearer to neither end of the range, so the second argument is returned instead of a
    // limit.
    EXPECT_EQ(clampedRoundedInteger<int>(std::nan(""), 7), 7);
}

class NumberTextTest : public ::testing::Test {
protected:
    // A decimal comma locale, when the machine has one, proves the locale is ignored.
    void SetUp() override {
        // The returned pointer may be overwritten by the next setlocale call, so the name is
        // copied into a string before the loop.
        previous_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
        }
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    std::string previous_;
};

TEST_F(NumberTextTest, FormatsWithAPointWhateverTheLocale) {
    EXPECT_EQ(formatFixed(12.345, 2), "12.35");  // 12.345 is stored as 12.3450000000000006
    EXPECT_EQ(formatFixed(7, 0), "7");
    EXPECT_EQ(formatFixed(0.05, 1), "0.1");
    EXPECT_EQ(formatFixed(std::nan(""), 1), "nan");
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 1), "-inf");
    EXPECT_EQ(formatShortest(0.1), "0.1");
    EXPECT_EQ(formatShortest(1e300), "1e+300");
    EXPECT_EQ(formatShortest(-3.0), "-3");
}

TEST_F(NumberTextTest, ParsesWholeTextOnly) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"12.5", 12.5}, {"+3", 3.0}, {"-0.25", -0.25}, {"1e3", 1000.0},
        {"12,5", std::nullopt}, {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"0x10", std::nullopt}, {"abc", std::nullopt}, {"+-5", std::nullopt}, {"++5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDouble(c.text), c.expected);
    }
    EXPECT_EQ(parseInt64("42"), 42);
    EXPECT_EQ(parseInt64("-7"), -7);
    EXPECT_EQ(parseInt64("4.2"), std::nullopt);
    // Overflow gives no value, not the nearest limit.
    EXPECT_EQ(parseInt64("99999999999999999999"), std::nullopt);
}

TEST_F(NumberTextTest, ShortestRoundTrips) {
    // The last two values are the smallest subnormal and the largest finite double.
    for (double value : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(parseDouble(formatShortest(value)), value);
    }
}

}  // namespace
}  // namespace pelmox
