/*
 * Feeds hand-written log files through the reader and the command-line printer and compares the
 * results exactly. Most tests build JSON lines with line(), write them into a temporary folder,
 * then call LogStore::read or LogShow::run on that folder. The printer also gets the current time
 * and its two output streams as arguments, so results do not depend on the real clock or the
 * console. One test goes the other way and lets a Logger produce the files. Zone, locale and log
 * target reach beyond a single call, so the tests that change them do so through scoped objects or
 * put them back by hand.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/Diagnostics/LogShow.h"
#include "Platform/Diagnostics/LogStore.h"
#include "Services/Lifecycle/TestScripts.h"
#include "Platform/System/CommandLine.h"
#include "Support/NonEnglishLocale.h"
#include "Support/ScopedTimeZone.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The parsed result is dereferenced unchecked, so pass only text that parseTimestamp accepts.
WallTime at(const char* text) { return *LogStore::parseTimestamp(text); }

// Arguments are pasted in without JSON escaping, so a quote or backslash in one would spoil the
// entry. The category is fixed at "c", which is the [c] in the expected output further down. The
// closing newline lets calls be joined with + into one file.
std::string line(const char* time, const char* level, const char* subsystem, const char* message) {
    return std::string("{\"time\":\"") + time + "\",\"level\":\"" + level + "\",\"subsystem\":\"" + subsystem +
           "\",\"category\":\"c\",\"message\":\"" + message + "\"}\n";
}

TEST(LogStore, TimestampsRoundTripAndMalformedOnesAreRefused) {
    const WallTime time = at("2025-03-04T05:06:07.089Z");
    EXPECT_EQ(logTimestamp(time), "2025-03-04T05:06:07.089Z");
    // The fraction is optional: without it the time is the whole second, 89 ms before 07.089.
    EXPECT_EQ(at("2025-03-04T05:06:07Z"), time - 89ms);
    // The first rows each break the format in one place: a space for the T, month 13, a dot
    // without digits, no closing Z, a sign in the year, a letter in the fraction. The last row is
    // the tightest: a 64-bit count of nanoseconds since 1970 ends at 23:47:16.854 in that very
    // second, so .999 no longer fits although the whole second does.
    for (const char* bad : {"", "2025-03-04 05:06:07Z", "2025-13-04T05:06:07Z", "2025-03-04T05:06:07.Z",
                            "2025-03-04T05:06:07.089", "+025-03-04T05:06:07Z", "2025-03-04T05:06:07.08xZ",
                            // Beyond what the clock can hold.
                            "9999-12-31T23:59:59Z", "1000-01-01T00:00:00Z", "2262-04-11T23:47:16.999Z"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(LogStore::parseTimestamp(bad));
    }
}

TEST(LogStore, ReadsWhatTheLoggerWroteAcrossRotatedFilesOldestFirst) {
    test::TempDir dir;
    // Rotated copies hold older entries; broken and foreign lines are skipped.
    test::writeFile(dir / "pelmox.log.2", line("2025-03-04T05:00:00.000Z", "info", "com.pelmox.app", "first") +
                                             "{\"time\":\"cut off\n");
    // "[1,2]" is valid JSON but not an object, so it tests a different path from text that does
    // not parse at all.
    test::writeFile(dir / "pelmox.log.1", line("2025-03-04T05:01:00.000Z", "error", "com.pelmox.app.helper", "second") +
                                             "not json\n" + "[1,2]\n");
    test::writeFile(dir / "pelmox.log", line("2025-03-04T05:02:00.000Z", "debug", "com.other", "third") +
                                           line("2025-03-04T05:03:00.000Z", "fault", "com.pelmox.app", "fourth"));
    // The suffix is not a number, so this is no rotated copy. Its entry would pass both queries
    // below, so it would show up in the results if the file were read.
    test::writeFile(dir / "pelmox.log.x", line("2025-03-04T05:04:00.000Z", "fault", "com.pelmox.app", "stray"));

    LogQuery all;
    // The earliest possible time lifts the lower bound, leaving the order of the files as the
    // thing under test: .2, then .1, then the file without a suffix.
    all.since = WallTime::min();
    std::vector<std::string> messages;
    for (const auto& entry : LogStore::read(dir.path(), all)) messages.push_back(entry.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "second", "third", "fourth"}));

    LogQuery ours;
    // This is exactly the time of "second", which must still be returned: the bound is inclusive.
    // "first" is a minute too early, and "third" fails on both level and subsystem.
    ours.since = at("2025-03-04T05:01:00.000Z");
    ours.minimumLevel = LogLevel::info;
    ours.subsystems = {"com.pelmox.app", "com.pelmox.app.helper"};
    messages.clear();
    for (const auto& entry : LogStore::read(dir.path(), ours)) messages.push_back(entry.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"second", "fourth"}));

    // A folder that does not exist reads as an empty log, not as an error.
    EXPECT_TRUE(LogStore::read(dir / "missing", all).empty());
}

TEST(LogStore, EntriesLoggedThroughTheLoggerComeBackRedacted) {
    test::TempDir dir;
    LogSystem::configureFile({dir.path(), "pelmox"});
    // The ring has room for two entries while three are logged, so the oldest must drop out of it
    // but stay in the file.
    auto inProcess = InProcessLogStore::install(2);
    const Logger log{"com.pelmox.app", "Test"};
    log.notice("serial {}", Logger::privateValue("C02XYZ"));
    log.error("second");
    log.error("third");
    // Both targets are detached before the last message, so "after" must reach neither the file
    // nor the ring. Clearing the file target also keeps later tests from logging into this
    // temporary folder.
    LogSystem::configureFile({});
    inProcess->uninstall();
    log.error("after");

    LogQuery query;
    query.since = WallTime::min();
    query.subsystems = {"com.pelmox.app"};
    const auto stored = LogStore::read(dir.path(), query);
    ASSERT_EQ(stored.size(), 3u);
    // The private value is replaced before the entry is written, so the serial itself is not in
    // the stored message.
    EXPECT_EQ(stored[0].message, "serial <private>");
    EXPECT_EQ(stored[0].level, LogLevel::notice);
    EXPECT_EQ(stored[0].category, "Test");

    // The ring keeps the newest entries only and nothing after it was removed.
    const auto kept = inProcess->entries(query);
    // Entries can still be queried after uninstall(), which only ends the collecting.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].message, "second");
    EXPECT_EQ(kept[1].message, "third");
}

TEST(LogShow, ParsesItsArgumentsAndRefusesAnythingElse) {
    std::string error;
    // The two names joined by OR must come back as a list in the order they were written.
    const auto options = LogShow::parseArguments(
        {"--last", "24h", "--info", "--style", "syslog", "--predicate",
         "subsystem == \"com.pelmox.app\" OR subsystem == \"com.pelmox.updater\""},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->last, Duration(24h));
    EXPECT_EQ(options->minimumLevel, LogLevel::info);
    EXPECT_EQ(options->subsystems, (std::vector<std::string>{"com.pelmox.app", "com.pelmox.updater"}));

    // The rows cover a number without a unit, a negative span, a unit without a number, an unknown
    // style, an operator other than OR, an empty subsystem, a missing value and an unknown option.
    const std::vector<std::vector<std::string>> refused{
        {"--last", "24"},          {"--last", "-1h"},           {"--last", "h"},
        {"--style", "json"},       {"--predicate", "subsystem == \"a\" AND 1"},
        {"--predicate", "subsystem == \"\""}, {"--predicate"}, {"--everything"},
    };
    for (const auto& arguments : refused) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        EXPECT_FALSE(LogShow::parseArguments(arguments, error));
    }
}

TEST(LogShow, PrintsTheMatchingEntriesOfTheWindowAsSyslogLines) {
    test::TempDir dir;
    // With now at 05:00:00 on the 5th, the 24-hour window opens at 05:00:00 on the 4th, so the
    // first entry misses it by one millisecond. The third is below --info and the fourth has
    // another subsystem, which leaves one line.
    test::writeFile(dir / "pelmox.log", line("2025-03-04T04:59:59.999Z", "error", "com.pelmox.app", "too old") +
                                           line("2025-03-05T04:00:00.250Z", "error", "com.pelmox.app", "kept") +
                                           line("2025-03-05T04:30:00.000Z", "debug", "com.pelmox.app", "debug") +
                                           line("2025-03-05T04:40:00.000Z", "error", "com.other", "other"));
    std::ostringstream out, err;
    const int status = LogShow::run({"show", "--last", "24h", "--info", "--style", "syslog", "--utc", "--predicate",
                                     "subsystem == \"com.pelmox.app\""},
                                    dir.path(), at("2025-03-05T05:00:00Z"), out, err);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "2025-03-05 04:00:00.250+0000 localhost com.pelmox.app[c] <Error>: kept\n");
}

TEST(LogShow, HelpVersionAndUsageErrorsFollowTheProgramsConventions) {
    test::TempDir dir;
    // Help that was asked for goes to the output stream with status 0; the same text after a
    // mistake goes to the error stream with exitUsageError. Each row checks both streams, so usage
    // text on the wrong one fails too.
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool usageOnOut;
        bool usageOnErr;
    } cases[] = {
        {{"--help"}, 0, true, false},
        {{"show", "--help"}, 0, true, false},
        {{"list"}, exitUsageError, false, true},
        {{}, exitUsageError, false, true},
        {{"show", "--bogus"}, exitUsageError, false, true},
        {{"show", "--last"}, exitUsageError, false, true},
        {{"show", "--utc=yes"}, exitUsageError, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        std::ostringstream out, err;
        EXPECT_EQ(LogShow::run(row.arguments, dir.path(), at("2025-03-05T05:00:00Z"), out, err), row.status);
        EXPECT_EQ(out.str().starts_with("usage: pelmox-log show"), row.usageOnOut);
        // Searched for anywhere, unlike the output check above, so an error message may come
        // before the usage text.
        EXPECT_EQ(err.str().find("usage: pelmox-log show") != std::string::npos, row.usageOnErr);
    }
    std::ostringstream out, err;
    EXPECT_EQ(LogShow::run({"--version"}, dir.path(), at("2025-03-05T05:00:00Z"), out, err), 0);
    EXPECT_EQ(out.str(), versionLine("pelmox-log") + "\n");
}

// Times follow the person's time zone unless --utc is given; the offset says which.
TEST(LogShow, TimesAreLocalWithTheirOffsetOrUtc) {
    test::TempDir dir;
    test::writeFile(dir / "pelmox.log", line("2025-03-05T04:00:00.250Z", "error", "com.pelmox.app", "kept"));
    const test::ScopedTimeZone berlin("Europe/Berlin");
    // Berlin is one hour ahead of UTC in early March, so 04:00:00.250Z prints as
    // 05:00:00.250+0100. The syslog style carries milliseconds and an offset in both cases; the
    // default style drops the milliseconds and marks only --utc, with the word UTC.
    const struct {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"show", "--style", "syslog"}, "2025-03-05 05:00:00.250+0100 localhost com.pelmox.app[c] <Error>: kept\n"},
        {{"show", "--style", "syslog", "--utc"}, "2025-03-05 04:00:00.250+0000 localhost com.pelmox.app[c] <Error>: kept\n"},
        // The C locale's own date and time, 24 hours.
        {{"show"}, "03/05/25 05:00:00 com.pelmox.app[c] <Error>: kept\n"},
        {{"show", "--utc"}, "03/05/25 04:00:00 UTC com.pelmox.app[c] <Error>: kept\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        std::ostringstream out, err;
        EXPECT_EQ(LogShow::run(row.arguments, dir.path(), at("2025-03-05T05:00:00Z"), out, err), 0) << err.str();
        EXPECT_EQ(out.str(), row.expected);
    }
}

// The default style writes the date and time as the locale does (German: day first, 24 hours).
TEST(LogShow, TheDefaultStyleFollowsTheLocale) {
    if (!test::NonEnglishLocale::toolAvailable()) GTEST_SKIP() << "localedef is not installed";
    test::TempDir dir;
    test::writeFile(dir / "pelmox.log", line("2025-03-05T16:00:00.000Z", "error", "com.pelmox.app", "kept"));
    // Pins the zone so that 16:00 is printed as stored and only the locale can change the text. An
    // afternoon hour is used because it tells a 24-hour clock from a 12-hour one.
    const test::ScopedTimeZone utc("UTC");
    const test::NonEnglishLocale german;
    ASSERT_TRUE(german.active()) << german.failure();
    std::ostringstream out, err;
    EXPECT_EQ(LogShow::run({"show"}, dir.path(), at("2025-03-05T17:00:00Z"), out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "05.03.2025 16:00:00 com.pelmox.app[c] <Error>: kept\n");
}

}  // namespace
}  // namespace pelmox
