/*
 * Exports stored history to CSV files and checks them as raw text and through a parser. The
 * exporter walks the requested range in windows and calls afterWindow when one is done; the tests
 * use that hook to count windows, look into the folder, cancel, or release the store halfway. The
 * text grows in a temporary file beside the destination, which is replaced once the export has
 * succeeded. The failure tests therefore start with an existing destination and expect it
 * unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <stop_token>

#include "Models/History/UnixTime.h"
#include "Services/History/HistoryExporter.h"
#include "Support/CsvTable.h"
#include "Support/SeededHome.h"

namespace pelmox {
namespace {

using test::SeededHome;
using test::fileText;
using test::insertRow;
using test::lines;

constexpr double kFrom = 1714521600;  // 2024-05-01T00:00:00Z

WallTime at(double seconds) { return *dateFromUnixSeconds(seconds); }

class CsvExportTest : public ::testing::Test {
protected:
    // Built anew on each call, so a change a test makes to options, such as setting afterWindow,
    // takes effect at the next export.
    HistoryExporter exporter() const { return HistoryExporter(home.store, options); }
    std::filesystem::path destination() const { return home.exportDir / "power.csv"; }

    void addSample(double t, double watts) {
        insertRow(*home.seed, "power_samples", {{"timestamp", t}, {"wattage", watts}});
    }
    // The wattage column of every exported line.
    std::vector<std::string> exportedWatts(double from, double to) {
        exporter().exportCSV(ExportSeries::power, at(from), at(to), destination());
        std::vector<std::string> watts;
        const auto all = lines(fileText(destination()));
        for (std::size_t i = 1; i < all.size(); ++i) {
            // Splitting at commas is enough here because the timestamp and the wattage are plain
            // cells without quotes, and the columns after them are not looked at.
            const auto comma = all[i].find(',');
            watts.push_back(all[i].substr(comma + 1, all[i].find(',', comma + 1) - comma - 1));
        }
        return watts;
    }

    SeededHome home;
    // Reads home.clock while the fixture is being built, so home has to be declared before it.
    HistoryExporter::Options options = [this] {
        HistoryExporter::Options withClock;
        withClock.clock = home.clock;
        return withClock;
    }();
};

TEST_F(CsvExportTest, WindowBoundsReadEachRowOnceAndIncludeTheEnd) {
    // 36 hours make two windows, a full day and a half one. The rows half a second outside stay
    // out, while the rows on either end are included.
    const double to = kFrom + 36 * 3600;
    addSample(kFrom - 0.5, 1);
    addSample(kFrom, 2);
    addSample(kFrom + 86399.5, 3);
    addSample(kFrom + 86400, 4);  // on the boundary between the two windows
    addSample(to, 5);
    addSample(to + 0.5, 6);

    EXPECT_EQ(exportedWatts(kFrom, to), (std::vector<std::string>{"2.0", "3.0", "4.0", "5.0"}));
    // A range of no length still matches the row at that instant. The reversed range below matches
    // nothing, yet it still replaces the file with a header.
    EXPECT_EQ(exportedWatts(kFrom + 86400, kFrom + 86400), std::vector<std::string>{"4.0"});
    EXPECT_EQ(exportedWatts(to, kFrom), std::vector<std::string>{});
    EXPECT_EQ(fileText(destination()).find('\n'), std::string::npos);  // the header alone
}

// "All" asks from 1970: the windows start at the first stored row and leap over long stretches
// without rows, so the number of windows follows the history, not the years asked for; every
// row is still written once.
TEST_F(CsvExportTest, AllFrom1970ReadsOnlyTheDaysThatHoldRows) {
    struct Case {
        const char* name;
        std::vector<double> rows;  // seconds after kFrom
        double to;                 // seconds after kFrom
        int mostWindows;
    };
    const Case cases[] = {
        {"nothing stored", {}, 86400, 0},
        {"two days", {10, 3600, 90000, 170000}, 2 * 86400, 3},
        {"a pause of ten months", {10, 20, 300 * 86400.0, 300 * 86400.0 + 5}, 301 * 86400.0, 3},
        {"a row at the very end", {5 * 86400.0}, 5 * 86400.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.seed->exec("DELETE FROM power_samples");
        // The index serves as wattage, so the expected column is 0.0, 1.0, 2.0 and so on, and a
        // repeated, lost or misplaced row shows.
        for (std::size_t i = 0; i < c.rows.size(); ++i) addSample(kFrom + c.rows[i], static_cast<double>(i));
        int windows = 0;
        options.afterWindow = [&windows](const ExportWindow&) { ++windows; };
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.rows.size(); ++i) expected.push_back(std::to_string(i) + ".0");
        // From 1970 to May 2024 is 19844 days; a window for each of them would exceed the limit of
        // 3 by far.
        EXPECT_EQ(exportedWatts(0, kFrom + c.to), expected);
        EXPECT_LE(windows, c.mostWindows);
        // Keeps the limit above from passing merely because the hook was not called.
        EXPECT_GE(windows, c.rows.empty() ? 0 : 1);
    }
}

TEST_F(CsvExportTest, PowerRowsKeepEveryColumnInItsTextForm) {
    insertRow(*home.seed, "power_samples", test::fullPowerSample(kFrom + 60, -12.5));
    addSample(kFrom + 90, 0.1);  // everything else NULL or its default

    exporter().exportCSV(ExportSeries::power, at(kFrom), at(kFrom + 3600), destination());

    const std::string text = fileText(destination());
    ASSERT_NE(text.back(), '\n');  // no line break after the last line
    const auto all = lines(text);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0],
              "timestamp,wattage,battery_pct,ecpu_w,pcpu_w,gpu_w,ane_w,dram_w,system_load_w,power_in_w,"
              "apple_wall_energy_estimate_raw_w,thermal_state,is_charging,external_connected,temperature_c,"
              "observed_duration_s,component_quality,system_power_quality,wall_estimate_quality,"
              "component_rejection_reason,system_total_w,battery_rail_w,dc_in_w,thunderbolt_left_w,"
              "thunderbolt_right_w,pd_brightness_w");
    // A real number keeps its decimal point, as in 7.0, while the thermal state, 2, has none. The
    // negative wattage stays plain, but the reason, a text that starts with a minus sign, gets an
    // apostrophe and quotes.
    EXPECT_EQ(all[1],
              "2024-05-01T00:01:00Z,-12.5,80.5,0.25,1.5,0.1,0.0,1e-05,7.0,30.0,33.25,2,true,false,31.2,30.0,"
              "measured,estimated,legacy,\"'-sum exceeds total\",12.0,-3.5,25.0,2.0,0.5,1.25");
    // NULL becomes an empty cell rather than 0 or a word. The three quality columns show their
    // default, as addSample sets none of them.
    EXPECT_EQ(all[2],
              "2024-05-01T00:01:30Z,0.1,,,,,,,,,,,,,,,unavailable,unavailable,unavailable,,,,,,,");
}

TEST_F(CsvExportTest, TextsFromOtherProgramsAreQuotedAndGuarded) {
    // The leading = and minus need the guard because a spreadsheet may take such a cell for a
    // formula; the comma, the quotes and the line break need quoting so that they do not split the
    // cell or the row.
    const char* names[] = {"Safari", "=cmd|' /C calc'!A0", "a,b", "say \"hi\"", "-5 W", "two\nlines"};
    double t = kFrom;
    for (const char* name : names) {
        insertRow(*home.seed, "process_energy",
                  {{"timestamp", t += 60}, {"process_name", std::string(name)}, {"avg_cpu", 1.0},
                   {"avg_watts", 2.0}, {"sample_count", std::int64_t{3}}});
        // The @ in front is a further character that calls for the guard. Before the name that
        // starts with = it still leads to one apostrophe, not two, as the guard goes once before
        // the whole text.
        insertRow(*home.seed, "ai_agent_energy",
                  {{"timestamp", t}, {"agent_id", std::string("@") + name}, {"avg_cpu", 1.0}, {"avg_watts", 2.0}});
    }
    const auto apps = home.exportDir / "app-energy.csv";
    const auto agents = home.exportDir / "ai-energy.csv";
    exporter().exportCSV(ExportSeries::processEnergy, at(kFrom), at(t), apps);
    exporter().exportCSV(ExportSeries::aiEnergy, at(kFrom), at(t), agents);

    const std::string expectedApps[] = {
        "Safari", "\"'=cmd|' /C calc'!A0\"", "\"a,b\"", "\"say \"\"hi\"\"\"", "\"'-5 W\"", "\"two\nlines\""};
    const std::string text = fileText(apps);
    // The search starts after the header and goes on from the last match, so the cells have to
    // come in the order of their rows.
    std::size_t position = text.find('\n');
    for (const auto& expected : expectedApps) {
        SCOPED_TRACE(expected);
        // timestamp, then the name, then avg_cpu: the name's cell sits between two commas.
        const std::string cell = "Z," + expected + ",1.0,2.0,,3,0.0,0.0,0.0,,legacy,legacy_sample_average";
        const auto found = text.find(cell, position);
        ASSERT_NE(found, std::string::npos);
        position = found;
    }
    const std::string agentText = fileText(agents);
    EXPECT_NE(agentText.find("Z,\"'@Safari\",1.0,2.0,"), std::string::npos);
    EXPECT_NE(agentText.find("Z,\"'@=cmd|' /C calc'!A0\","), std::string::npos);
    EXPECT_EQ(lines(agentText)[0],
              "timestamp,agent_id,avg_cpu,avg_watts,peak_watts,sample_count,observed_duration_s,"
              "missing_duration_s,energy_wh,coverage_ratio,quality,source");
}

// Every series read back by a CSV parser: the header, a field per column in every row, one
// row per stored row, and names with commas, quotes and line breaks back as they were stored
// (behind the guard against formulas).
TEST_F(CsvExportTest, EverySeriesReadsBackThroughACsvParser) {
    const std::vector<std::string> names = {"Safari", "a,b", "say \"hi\"", "two\nlines", "=SUM(A1)", " padded "};
    double t = kFrom;
    for (int i = 0; i < 7; ++i) insertRow(*home.seed, "power_samples", test::fullPowerSample(t += 30, 10 + i));
    for (const std::string& name : names) {
        insertRow(*home.seed, "process_energy",
                  {{"timestamp", t += 60}, {"process_name", name}, {"avg_cpu", 1.5}, {"avg_watts", 2.0},
                   {"sample_count", std::int64_t{3}}});
    }
    insertRow(*home.seed, "sessions",
              {{"id", std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")}, {"start_time", kFrom + 10},
               {"end_time", kFrom + 70}, {"start_pct", 20.0}, {"end_pct", 80.0}, {"mode", std::string("charging")}});
    // A series that is not listed here has no rows and has to come out as a header alone.
    const std::map<ExportSeries, std::size_t> rows = {
        {ExportSeries::power, 7}, {ExportSeries::processEnergy, names.size()}, {ExportSeries::sessions, 1}};

    for (ExportSeries series : allCases<ExportSeries>()) {
        SCOPED_TRACE(rawValue(series));
        const auto file = home.exportDir / (std::string(fileSlug(series)) + ".csv");
        exporter().exportCSV(series, at(kFrom), at(t), file);
        const test::CsvRecords records = test::readCsv(file);
        ASSERT_FALSE(records.empty());
        std::vector<std::string> header;
        for (const auto& column : seriesQuery(series).columns) header.emplace_back(column.name);
        EXPECT_EQ(records[0], header);
        // A comma or line break that escaped its quotes would change the number of fields or
        // records.
        for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].size(), header.size()) << "row " << i;
        const auto expected = rows.find(series);
        EXPECT_EQ(records.size() - 1, expected == rows.end() ? 0 : expected->second);
        if (series != ExportSeries::processEnergy) continue;
        std::vector<std::string> read;
        for (std::size_t i = 1; i < records.size(); ++i) read.push_back(records[i][1]);
        // Reading back undoes the quoting but not the guard: the apostrophe is part of the cell.
        // The spaces around padded survive too.
        EXPECT_EQ(read, (std::vector<std::string>{"Safari", "a,b", "say \"hi\"", "two\nlines", "'=SUM(A1)", " padded "}));
        EXPECT_EQ(records[2][2], "1.5") << "the columns after a quoted name stay in place";
    }
}

TEST_F(CsvExportTest, EmptySeriesGiveTheHeaderAloneForEverySeries) {
    for (ExportSeries series : allCases<ExportSeries>()) {
        SCOPED_TRACE(rawValue(series));
        const auto file = home.exportDir / (std::string(fileSlug(series)) + ".csv");
        exporter().exportCSV(series, at(kFrom), at(kFrom + 7 * 86400), file);
        std::string header;
        for (const auto& column : seriesQuery(series).columns) {
            header += (header.empty() ? "" : ",") + std::string(column.name);
        }
        EXPECT_EQ(fileText(file), header);
    }
}

TEST_F(CsvExportTest, SessionsAndIntervalsExportDatesFlagsAndNulls) {
    insertRow(*home.seed, "sessions",
              {{"id", std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
               {"start_time", kFrom + 10},
               {"end_time", nullptr},
               {"start_pct", 20.0},
               {"end_pct", 80.0},
               {"is_charging", nullptr},
               {"mode", std::string("charging")}});
    // The interval ends at 300.75 seconds, past the requested 60, and is exported with its own
    // end. The text has whole seconds, and the 0.75 is cut off instead of rounded up to 00:05:01.
    insertRow(*home.seed, "collection_intervals",
              {{"start_time", kFrom}, {"end_time", kFrom + 300.75}, {"status", std::string("sleep")}});
    const auto sessions = home.exportDir / "sessions.csv";
    const auto intervals = home.exportDir / "collection.csv";
    exporter().exportCSV(ExportSeries::sessions, at(kFrom), at(kFrom + 60), sessions);
    exporter().exportCSV(ExportSeries::collection, at(kFrom), at(kFrom + 60), intervals);

    // NULL for the end time and the charging flag leaves those cells empty; neither turns into
    // 1970 or false.
    EXPECT_EQ(lines(fileText(sessions))[1],
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F,2024-05-01T00:00:10Z,,20.0,80.0,,,,charging,0.0,0.0,legacy,0.0");
    EXPECT_EQ(fileText(intervals), "id,start_time,end_time,status,reason\n1,2024-05-01T00:00:00Z,2024-05-01T00:05:00Z,sleep,");
}

TEST_F(CsvExportTest, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    test::writeText(destination(), "previous export\nwith two lines");
    addSample(kFrom, 7);
    std::vector<std::string> duringExport;
    // Lists the folder while the export runs; the list of the last window stays. It has to hold
    // two names, since the old power.csv remains in place until the new text is complete.
    options.afterWindow = [&](const ExportWindow&) { duringExport = test::directoryNames(home.exportDir); };

    exporter().exportCSV(ExportSeries::power, at(kFrom), at(kFrom + 10), destination());

    EXPECT_EQ(lines(fileText(destination())).size(), 2u);
    EXPECT_EQ(test::directoryNames(home.exportDir), std::vector<std::string>{"power.csv"});
    // While it runs, the export lives beside its destination under a random name.
    ASSERT_EQ(duringExport.size(), 2u);
    // Five groups of 8, 4, 4, 4 and 12 upper-case hex digits, the form of a UUID.
    EXPECT_TRUE(std::regex_match(duringExport[0], std::regex(R"(\.pelmox-export-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\.tmp)")))
        << duringExport[0];
}

// An export holds the same readings as the history, which only its owner may read; whatever the
// umask, the exported file is theirs alone.
TEST_F(CsvExportTest, ExportsAreReadableByTheirOwnerAlone) {
    addSample(kFrom, 7);
    const std::pair<const char*, std::function<void(const std::filesystem::path&)>> exports[] = {
        {"csv", [&](const auto& file) { exporter().exportCSV(ExportSeries::power, at(kFrom), at(kFrom + 10), file); }},
        {"json",
         [&](const auto& file) {
             exporter().exportJSON(std::vector{ExportSeries::power}, at(kFrom), at(kFrom + 10), file);
         }},
    };
    // With no mask, the file gets precisely the permissions the exporter asks for, so a group or
    // world bit would show. The mask belongs to the whole process, which is why the loop is
    // followed by a call that puts it back.
    const mode_t previous = ::umask(0);
    for (const auto& [name, run] : exports) {
        SCOPED_TRACE(name);
        const auto file = home.exportDir / (std::string("power.") + name);
        run(file);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    ::umask(previous);
}

// Every way an export can fail after it began leaves the destination as it was and no
// temporary file behind.
class CsvExportFailureTest : public CsvExportTest {
protected:
    // One row on each of three days gives the export several windows, so a test can make it fail
    // after some rows are already written.
    void SetUp() override {
        test::writeText(destination(), kPrevious);
        for (int day = 0; day < 3; ++day) addSample(kFrom + day * 86400 + 10, day);
    }
    void expectDestinationUntouched() {
        EXPECT_EQ(fileText(destination()), kPrevious);
        EXPECT_EQ(test::directoryNames(home.exportDir), std::vector<std::string>{"power.csv"});
    }
    void exportThreeDays(std::stop_token cancel = {}) {
        exporter().exportCSV(ExportSeries::power, at(kFrom), at(kFrom + 3 * 86400), destination(), cancel);
    }

    static constexpr const char* kPrevious = "timestamp\nprevious";
    LogCapture capture;
};

TEST_F(CsvExportFailureTest, MissingTableFailsAtTheStepThenAtThePreparation) {
    ASSERT_EQ(home.seed->exec("DROP TABLE power_samples"), SQLITE_OK);
    // Whether the store's connection meets the drop at the step of a statement prepared against
    // the old schema or already at its preparation depends on whether it read the schema again
    // (its launch check may run before or after the drop); every attempt fails once either way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            exportThreeDays();
            FAIL() << "export succeeded";
        } catch (const ExportFailure& failure) {
            EXPECT_EQ(failure.context(), "exportCSV power_samples");
        }
        // The text ends in a blank and names neither the step nor the preparation, so it matches
        // either message. The clear below lets the second attempt count from zero.
        EXPECT_EQ(capture.count(LogLevel::error, "exportCSV power_samples "), 1u);
        EXPECT_EQ(capture.count(LogLevel::error, "failed: rc=1 msg=no such table"), 1u);
        capture.clear();
        expectDestinationUntouched();
    }
}

TEST_F(CsvExportFailureTest, StoreReleasedBetweenWindowsFails) {
    int windows = 0;
    options.afterWindow = [&](const ExportWindow&) {
        // Releases the store from within the first window's hook. For the next window to fail, the
        // exporter must not keep the store alive by itself.
        if (++windows == 1) home.store.reset();
    };
    EXPECT_THROW(exportThreeDays(), ExportFailure);
    EXPECT_EQ(windows, 1);
    expectDestinationUntouched();
}

TEST_F(CsvExportFailureTest, CancellationBeforeAnyWindowOrBetweenWindows) {
    std::stop_source early;
    early.request_stop();
    // A stop requested before the call throws as well, instead of writing an empty file.
    EXPECT_THROW(exportThreeDays(early.get_token()), ExportCancelled);
    expectDestinationUntouched();

    std::stop_source midway;
    int windows = 0;
    options.afterWindow = [&](const ExportWindow&) {
        // Asked for after the second of the windows, when rows have already been read. The count
        // stays at 2 because the export stops before it completes another one.
        if (++windows == 2) midway.request_stop();
    };
    EXPECT_THROW(exportThreeDays(midway.get_token()), ExportCancelled);
    EXPECT_EQ(windows, 2);
    expectDestinationUntouched();
}

TEST_F(CsvExportFailureTest, DestinationThatIsAFolderFailsWithAFileError) {
    const auto folder = home.exportDir / "folder.csv";
    std::filesystem::create_directory(folder);
    // The folder cannot be replaced by a file. This surfaces as the file system's own error, not
    // as an ExportFailure, so a caller has to expect both types.
    EXPECT_THROW(exporter().exportCSV(ExportSeries::power, at(kFrom), at(kFrom + 10), folder),
                 std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(test::directoryNames(home.exportDir), (std::vector<std::string>{"folder.csv", "power.csv"}));
}

TEST_F(CsvExportFailureTest, UncreatableTemporaryFileFails) {
    try {
        // The temporary file goes beside the destination, and that folder does not exist; the
        // context names the creation as the step that failed.
        exporter().exportCSV(ExportSeries::power, at(kFrom), at(kFrom + 10), home.exportDir / "missing" / "x.csv");
        FAIL() << "export succeeded";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.context(), "exportCSV create temp");
    }
}

TEST_F(CsvExportFailureTest, DamagedTableFailsAtTheStep) {
    // Enough rows for the table to need an interior root page.
    home.seed->exec("BEGIN");
    for (int i = 0; i < 2000; ++i) insertRow(*home.seed, "power_samples", test::fullPowerSample(kFrom + 20 + i, i));
    home.seed->exec("COMMIT");
    // The root page number locates the table in the file. It is looked up while the database is
    // still open, as the page is then edited without SQLite.
    const auto root = home.seed->integer("SELECT rootpage FROM sqlite_master WHERE name = 'power_samples'");
    const auto pageSize = home.seed->integer("PRAGMA page_size");
    ASSERT_TRUE(root && pageSize);
    home.closeAll();  // the last connection checkpoints the log into the file
    {
        std::fstream file(home.databaseFile(), std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers its pages from 1, so page n starts at (n - 1) × page size: page 5 of 4096
        // bytes each would start at 16384. The first byte there holds the page type.
        file.seekp((*root - 1) * *pageSize);
        file.put('\0');  // not a valid b-tree page type
    }
    // The block above has closed the file by now, so the changed byte is written before SQLite
    // opens it again.
    home.reopen();

    try {
        exportThreeDays();
        FAIL() << "export succeeded";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.context(), "exportCSV power_samples");
    }
    // 11 is SQLite's code for a damaged database. The table's definition is intact and the
    // statement still prepares, so the error appears at the step.
    EXPECT_EQ(capture.count(LogLevel::error, "exportCSV power_samples step failed: rc=11"), 1u);
    expectDestinationUntouched();
}

}  // namespace
}  // namespace pelmox
