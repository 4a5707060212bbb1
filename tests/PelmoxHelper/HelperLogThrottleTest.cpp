/*
 * Passes chosen times to a HelperLogThrottle and counts the captured lines, so windows open and
 * end without waiting.
 */
#include <gtest/gtest.h>

#include "PelmoxHelper/HelperLogThrottle.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

TEST(HelperLogThrottleTest, EachWindowLogsAFewRefusalsAndSumsUpTheRest) {
    LogCapture log;
    const Logger logger{"com.pelmox.app.helper", "Listener"};
    HelperLogThrottle::Options options = HelperLogThrottle::refusals();
    options.linesPerWindow = 2;
    HelperLogThrottle refusals(logger, options);
    const MonotonicTime start{};
    // Lines come at 0 to 5 s with two allowed per window: the first two are logged and the other
    // four are left for the summary, due 10 s after the first.
    for (int i = 0; i < 6; ++i) refusals.line(start + i * 1s, "refusing connection pid=" + std::to_string(i));
    EXPECT_EQ(log.count(LogLevel::error, "refusing connection pid="), 2u);
    ASSERT_TRUE(refusals.nextFlush());
    EXPECT_EQ(*refusals.nextFlush(), start + 10s);

    refusals.flushIfDue(start + 9s);
    EXPECT_EQ(log.count(LogLevel::error, "more connections"), 0u);
    refusals.flushIfDue(start + 10s);
    EXPECT_EQ(log.count(LogLevel::error, "refused 4 more connections within 10 s"), 1u);
    EXPECT_FALSE(refusals.nextFlush());

    // A new window logs its first ones again; a quiet window ends without a summary.
    refusals.line(start + 30s, "refusing connection pid=7");
    refusals.flushIfDue(start + 45s);
    refusals.flush();
    EXPECT_EQ(log.count(LogLevel::error, "refusing connection pid=7"), 1u);
    // Two refusals, one summary and the line of the second window make four.
    EXPECT_EQ(log.count(LogLevel::error), 4u);
}

}  // namespace
}  // namespace pelmox
