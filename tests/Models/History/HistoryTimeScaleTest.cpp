/*
 * Pins each history time scale in one table: its stored string, its two labels, its length in
 * seconds and its place in the declaration order. A second test feeds near misses to both readers,
 * of which one returns an empty optional and the other throws.
 */
#include "Models/History/HistoryTimeScale.h"

#include <gtest/gtest.h>

namespace pelmox {
namespace {

TEST(HistoryTimeScaleTest, CasesStoredStringsLabelsAndWindows) {
    // The stored string and the display label need separate columns because they differ for today:
    // "Today" against "24h".
    struct Row {
        HistoryTimeScale scale;
        const char* stored;
        const char* display;
        const char* window;
        long long seconds;
    };
    const Row rows[] = {
        {HistoryTimeScale::tenMinutes, "10m", "10m", "last 10 min", 600},
        {HistoryTimeScale::oneHour, "1h", "1h", "last hour", 3'600},
        {HistoryTimeScale::twelveHours, "12h", "12h", "last 12 hours", 43'200},
        {HistoryTimeScale::today, "Today", "24h", "last 24 hours", 86'400},
        {HistoryTimeScale::sevenDays, "7d", "7d", "last 7 days", 604'800},
        {HistoryTimeScale::thirtyDays, "30d", "30d", "last 30 days", 2'592'000},
    };
    const auto cases = allCases<HistoryTimeScale>();
    // The loop reads rows by an index taken from cases, so unequal sizes must end the test before
    // it could run past the table.
    ASSERT_EQ(cases.size(), std::size(rows));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(cases[i], row.scale);
        EXPECT_EQ(rawValue(row.scale), row.stored);
        EXPECT_EQ(fromRawValue<HistoryTimeScale>(row.stored), row.scale);
        EXPECT_EQ(displayLabel(row.scale), row.display);
        EXPECT_EQ(windowLabel(row.scale), row.window);
        EXPECT_EQ(window(row.scale).count(), row.seconds);
        EXPECT_EQ(decodeRawValue<HistoryTimeScale>(encodeRawValue(row.scale)), row.scale);
    }
}

TEST(HistoryTimeScaleTest, OnlyExactStoredStringsRead) {
    // These cover wrong case, a display label, an empty string and an inner space, so the readers
    // must neither fold case nor strip blanks.
    for (const char* text : {"today", "24h", "10M", "", "7 d"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fromRawValue<HistoryTimeScale>(text));
        EXPECT_THROW(decodeRawValue<HistoryTimeScale>(nlohmann::json(text)), DecodingError);
    }
    // 600 is the length of tenMinutes in seconds, but a number is not accepted in place of the
    // stored string.
    EXPECT_THROW(decodeRawValue<HistoryTimeScale>(nlohmann::json(600)), DecodingError);
}

}  // namespace
}  // namespace pelmox
