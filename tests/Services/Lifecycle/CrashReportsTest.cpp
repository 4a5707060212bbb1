/*
 * Checks which files collectCrashReports picks from a folder, and in what order, by name prefix,
 * extension, modification time and a cap on their number. The tests write small files of chosen
 * ages and pass the same `now` in the query, so the ages are exact however long the test runs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Diagnostics/CrashReports.h"
#include "Services/Lifecycle/TestScripts.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes a crash file modified `age` before `now`.
void writeCrash(const fs::path& file, const std::string& contents, WallTime now, Duration age) {
    test::writeFile(file, contents);
    // Set after the write, because writing gives the file the current time.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(now - age));
}

TEST(CrashReports, NewestMatchingReportsOfTheLastWeekAtMostFive) {
    test::TempDir dir;
    const WallTime now = std::chrono::system_clock::now();
    // Six matching reports, an hour apart; the newest is named so it lists last.
    for (int i = 1; i <= 6; ++i) {
        // Ages run from 6 hours for report 1 down to 1 hour for report 6.
        writeCrash(dir / ("Pelmox-" + std::to_string(i) + ".ips"), "report " + std::to_string(i), now,
                   std::chrono::hours(7 - i));
    }
    writeCrash(dir / "PelmoxHelper-old.crash", "eight days", now, 8 * 24h);
    writeCrash(dir / "Other-1.ips", "wrong prefix", now, 1min);
    writeCrash(dir / "Pelmox-1.txt", "wrong extension", now, 1min);
    writeCrash(dir / ".Pelmox-hidden.ips", "hidden", now, 1min);
    writeCrash(dir / "pelmox-helper-edge.crash", "at the cut-off", now, 7 * 24h);

    CrashReportQuery query;
    query.folder = dir.path();
    query.prefixes = {"Pelmox-", "pelmox-helper-", "PelmoxHelper-"};
    query.now = now;
    std::vector<std::string> contents;
    for (const auto& report : collectCrashReports(query)) contents.push_back(report.contents);
    // Newest first. Report 1 matches as well, but is the sixth and falls to the default cap of
    // five.
    EXPECT_EQ(contents, (std::vector<std::string>{"report 6", "report 5", "report 4", "report 3", "report 2"}));

    query.maxFiles = 10;
    EXPECT_EQ(collectCrashReports(query).size(), 7u) << "six reports and the one dated exactly at the cut-off";
}

TEST(CrashReports, AnInvalidReportIsDroppedAndNotReplaced) {
    test::TempDir dir;
    const WallTime now = std::chrono::system_clock::now();
    writeCrash(dir / "Pelmox-a.ips", "newest", now, 1min);
    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so this text is invalid.
    writeCrash(dir / "Pelmox-b.ips", std::string("bad \xC3\x28 bytes"), now, 2min);
    writeCrash(dir / "Pelmox-c.ips", "oldest", now, 3min);

    CrashReportQuery query;
    query.folder = dir.path();
    query.prefixes = {"Pelmox-"};
    query.now = now;
    query.maxFiles = 2;
    const auto reports = collectCrashReports(query);
    // The cap of two applies before the contents are checked: a and b are taken, b is dropped, and
    // c does not move up.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].url, dir / "Pelmox-a.ips");
    EXPECT_EQ(reports[0].contents, "newest");

    query.folder = dir / "missing";
    EXPECT_TRUE(collectCrashReports(query).empty());
}

}  // namespace
}  // namespace pelmox
