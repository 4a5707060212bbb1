/*
 * Checks the text forms that an exported history is built from: CSV fields, real numbers, UTC
 * times and JSON strings. Tables pair an input with its exact expected text, and two tests instead
 * read the produced text back, reals through parseDouble and JSON strings through nlohmann::json.
 * The tests share no state and need no database.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "Platform/Values/NumberText.h"
#include "Services/History/HistoryExportFormat.h"

namespace pelmox {
namespace {

namespace Format = HistoryExportFormat;

TEST(HistoryExportFormatTest, CsvEscapeQuotesAndGuardsFormulas) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front and forces quotes,
    // while a comma, quote or line break only forces quotes. Inner quotes are doubled in both
    // cases. Bytes that are not UTF-8 become U+FFFD, which by itself does not cause quoting.
    const Case cases[] = {
        {"Safari", "Safari"},
        {"", ""},
        {"a-b", "a-b"},  // only the first character can start a formula
        {"-5 W", "\"'-5 W\""},
        {"=SUM(A1:A9)", "\"'=SUM(A1:A9)\""},
        {"+1", "\"'+1\""},
        {"@agent", "\"'@agent\""},
        {"\tname", "\"'\tname\""},
        {"\rname", "\"'\rname\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rinside", "\"cr\rinside\""},
        {"K\xC3\xA4se", "K\xC3\xA4se"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
        {"=bad\xC3", "\"'=bad\xEF\xBF\xBD\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(Format::csvEscape(row.input), row.expected);
    }
}

TEST(HistoryExportFormatTest, RealTextIsShortestWithPointOrExponent) {
    struct Case {
        double value;
        const char* expected;
    };
    // The form switches with the magnitude: 0.0001 and 1e16 are still written out, 1e-05 and 1e17
    // take an exponent. Whole numbers keep ".0", and negative zero keeps its sign.
    const Case cases[] = {
        {3.0, "3.0"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {100.0, "100.0"},
        {123456.789, "123456.789"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e16, "10000000000000000.0"},
        {1e17, "1e+17"},
        {-1.2345678901234568e+17, "-1.2345678901234568e+17"},
        {-1e-07, "-1e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {4102444799.5, "4102444799.5"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(Format::realText(row.value), row.expected);
    }
}

TEST(HistoryExportFormatTest, RealTextReadsBackAsTheSameDouble) {
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(20240501);
    int checked = 0;
    while (checked < 20000) {
        // Random bits reach all exponents, subnormals included, which a uniform range of values
        // would hardly do.
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        ++checked;
        const std::string text = Format::realText(value);
        const auto parsed = parseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        // Compared as bits because == would accept 0.0 for -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(value)) << text;
        // Valid JSON number as well.
        ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text;
    }
}

TEST(HistoryExportFormatTest, IsoTextIsUtcWholeSeconds) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // Fractions round down, not towards zero: -0.5 belongs to the last second of 1969. Values
    // without a calendar date give an empty text.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1714566896, "2024-05-01T12:34:56Z"},
        {1714566896.999, "2024-05-01T12:34:56Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {1e300, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(Format::isoText(row.seconds), row.expected);
    }
}

TEST(HistoryExportFormatTest, JsonStringsAreValidJsonWhateverTheBytes) {
    struct Case {
        // std::string instead of a C string, so that a row can hold a NUL byte; that row passes
        // its length of 5 explicitly.
        std::string input;
        std::string decoded;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"quote \" backslash \\", "quote \" backslash \\"},
        {"ctl \x01\x1f\n\t\r\b\f", "ctl \x01\x1f\n\t\r\b\f"},
        {"caf\xC3\xA9 \xF0\x9F\x94\x8B", "caf\xC3\xA9 \xF0\x9F\x94\x8B"},
        {"bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0x", 5), std::string("nul\0x", 5)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.decoded);
        std::string text;
        Format::appendJsonString(text, row.input);
        // Parsing without exceptions turns bad text into a discarded value, which fails is_string
        // and prints the text.
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << text;
        EXPECT_EQ(parsed.get<std::string>(), row.decoded);
    }
}

}  // namespace
}  // namespace pelmox
