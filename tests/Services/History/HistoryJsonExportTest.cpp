/*
 * Runs the JSON export against a real SQLite database and parses the result back. Rows go in
 * through home.seed, the exporter reads them through home.store, and the log capture counts what
 * was reported on the way. The form that returns text logs a failed read and carries on, while the
 * form that writes a file throws and keeps the old destination. Tests adjust options or the clock
 * before they export, because each export builds its exporter from the current fixture state.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Models/History/UnixTime.h"
#include "Services/History/HistoryExporter.h"
#include "Support/SeededHome.h"

namespace pelmox {
namespace {

using json = nlohmann::json;
using test::SeededHome;
using test::insertRow;

constexpr double kJsonFrom = 1714521600;  // 2024-05-01T00:00:00Z

// Takes only times that convert to a date, since the result is dereferenced at once.
WallTime jsonAt(double seconds) { return *dateFromUnixSeconds(seconds); }

class JsonExportTest : public ::testing::Test {
protected:
    // Built anew on each call, so a changed option or a reset store takes effect with the next
    // export.
    HistoryExporter exporter() const { return HistoryExporter(home.store, options); }
    // Text that does not parse becomes a discarded value, which is no object, so the check fails
    // and prints the text instead of throwing.
    json exportDocument(std::vector<ExportSeries> series, double from, double to) {
        const std::string text = exporter().exportJSON(series, jsonAt(from), jsonAt(to));
        json document = json::parse(text, nullptr, false);
        EXPECT_TRUE(document.is_object()) << text;
        return document;
    }
    // Sets two columns only; the others keep what the table gives them, such as NULL for
    // battery_pct.
    void addSample(double t, double watts) {
        insertRow(*home.seed, "power_samples", {{"timestamp", t}, {"wattage", watts}});
    }

    SeededHome home;
    // Has to stay below home: members are initialized in the order of their declaration, and this
    // initializer reads home.clock.
    HistoryExporter::Options options = [this] {
        HistoryExporter::Options withClock;
        withClock.clock = home.clock;
        return withClock;
    }();
    LogCapture capture;
};

// Every object's members appear in the text in order of their names.
void expectSortedMembers(const std::string& text, const json& value) {
    if (value.is_array()) {
        for (const auto& element : value) expectSortedMembers(text, element);
        return;
    }
    if (!value.is_object()) return;
    std::string previous;
    for (const auto& [name, member] : value.items()) {
        EXPECT_LT(previous, name);
        previous = name;
        expectSortedMembers(text, member);
    }
}

TEST_F(JsonExportTest, DocumentHoldsTimesAndEachRequestedSeriesOnce) {
    insertRow(*home.seed, "power_samples", test::fullPowerSample(kJsonFrom + 60, -12.5));
    addSample(kJsonFrom + 90, 0.1);
    insertRow(*home.seed, "sessions", {{"id", std::string("S1")}, {"start_time", kJsonFrom + 5}, {"is_charging", std::int64_t{0}}});
    // The fraction .75 shows that exported_at is cut to the whole second, 12:34:56.
    home.clock->setWallTime(jsonAt(1714566896.75));

    // sessions is asked for twice and ahead of power, so the result shows both that duplicates
    // collapse and that the request's order does not decide the order in the text.
    const std::string text =
        exporter().exportJSON(std::vector{ExportSeries::sessions, ExportSeries::power, ExportSeries::sessions},
                              jsonAt(kJsonFrom), jsonAt(kJsonFrom + 3600));
    const json document = json::parse(text);

    EXPECT_EQ(document, json::parse(text));
    EXPECT_EQ(document.size(), 4u);
    EXPECT_EQ(document["exported_at"], "2024-05-01T12:34:56Z");
    EXPECT_EQ(document["from"], "2024-05-01T00:00:00Z");
    EXPECT_EQ(document["to"], "2024-05-01T01:00:00Z");
    ASSERT_EQ(document["series"].size(), 2u);
    // The text itself lists the members in order of their names, at every level.
    EXPECT_LT(text.find("\"exported_at\""), text.find("\"from\""));
    // Searched in the text because the parsed document cannot show it: nlohmann::json keeps an
    // object's members sorted by name whatever order it read.
    EXPECT_LT(text.find("\"from\""), text.find("\"series\""));
    EXPECT_LT(text.find("\"series\""), text.find("\"to\""));
    EXPECT_LT(text.find("\"power\""), text.find("\"sessions\""));
    EXPECT_LT(text.find("\"ane_w\""), text.find("\"apple_wall_energy_estimate_raw_w\""));

    const json& power = document["series"]["power"];
    ASSERT_EQ(power.size(), 2u);
    const json& full = power[0];
    // 26 is the number of columns of the power series; a full row carries each of them.
    EXPECT_EQ(full.size(), 26u);
    EXPECT_EQ(full["timestamp"], "2024-05-01T00:01:00Z");
    EXPECT_EQ(full["wattage"], -12.5);
    EXPECT_EQ(full["dram_w"], 1e-05);
    EXPECT_EQ(full["apple_wall_energy_estimate_raw_w"], 33.25);
    // The type is checked separately because nlohmann::json treats 2 and 2.0 as equal.
    EXPECT_TRUE(full["thermal_state"].is_number_integer());
    EXPECT_EQ(full["thermal_state"], 2);
    EXPECT_EQ(full["is_charging"], true);
    EXPECT_EQ(full["external_connected"], false);
    EXPECT_EQ(full["component_rejection_reason"], "-sum exceeds total");
    const json& sparse = power[1];
    // A flag that was never stored stays null and must not turn into false, which would claim a
    // measured state.
    EXPECT_TRUE(sparse["is_charging"].is_null());
    EXPECT_TRUE(sparse["battery_pct"].is_null());
    EXPECT_EQ(sparse["component_quality"], "unavailable");

    const json& sessions = document["series"]["sessions"];
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["id"], "S1");
    EXPECT_EQ(sessions[0]["is_charging"], false);
    EXPECT_TRUE(sessions[0]["end_time"].is_null());
}

TEST_F(JsonExportTest, EmptyRequestsAndEmptyRanges) {
    addSample(kJsonFrom + 10, 1);
    // Without any series the document still has its four members, with an empty object for the
    // series.
    const json none = exportDocument({}, kJsonFrom, kJsonFrom + 60);
    EXPECT_EQ(none["series"], json::object());
    EXPECT_EQ(none.size(), 4u);

    // Reversed bounds give no window to read, yet each requested series keeps its key with an
    // empty array.
    const json reversed = exportDocument({ExportSeries::power, ExportSeries::aiEnergy}, kJsonFrom + 60, kJsonFrom);
    EXPECT_EQ(reversed["series"]["power"], json::array());
    EXPECT_EQ(reversed["series"]["aiEnergy"], json::array());
    EXPECT_EQ(reversed["from"], "2024-05-01T00:01:00Z");  // the requested bounds, not the data's

    // Equal bounds make one window that includes its end, so the row at exactly that second is
    // found.
    const json instant = exportDocument({ExportSeries::power}, kJsonFrom + 10, kJsonFrom + 10);
    EXPECT_EQ(instant["series"]["power"].size(), 1u);
}

TEST_F(JsonExportTest, TextsFromOtherProgramsStayValidJson) {
    // The agent name holds a byte that is not UTF-8, a quote and a line break: the first has to be
    // replaced, the other two escaped.
    insertRow(*home.seed, "ai_agent_energy",
              {{"timestamp", kJsonFrom}, {"agent_id", std::string("claude\xFF\"\n")}, {"avg_cpu", 1.0}, {"avg_watts", 2.0}});
    const std::string text = exporter().exportJSON(std::vector{ExportSeries::aiEnergy}, jsonAt(kJsonFrom), jsonAt(kJsonFrom));
    const json document = json::parse(text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << text;
    EXPECT_EQ(document["series"]["aiEnergy"][0]["agent_id"], "claude\xEF\xBF\xBD\"\n");
    expectSortedMembers(text, document);
}

TEST_F(JsonExportTest, RowCapLogsOnlyWhenARowLiesBeyondIt) {
    options.jsonRowCap = 3;
    for (int i = 0; i < 3; ++i) addSample(kJsonFrom + i * 86400 + 1, i);  // one row per window

    // Exactly at the cap: everything, no message.
    EXPECT_EQ(exportDocument({ExportSeries::power}, kJsonFrom, kJsonFrom + 5 * 86400)["series"]["power"].size(), 3u);
    // Reaching the cap is not enough for a message; a further row has to exist.
    EXPECT_EQ(capture.count(LogLevel::notice, "truncated"), 0u);

    // One more row in a later window.
    addSample(kJsonFrom + 4 * 86400, 3);
    // The extra row lies in the fifth day, with an empty day between it and the third row, so the
    // search for a further row has to go past the window in which the cap was reached.
    EXPECT_EQ(exportDocument({ExportSeries::power}, kJsonFrom, kJsonFrom + 5 * 86400)["series"]["power"].size(), 3u);
    EXPECT_EQ(capture.count(LogLevel::notice,
                            "exportJSON power_samples: truncated at 3 rows (F-db-003 memory cap; use CSV "
                            "export for the full dataset)"),
              1u);

    // One more row inside the window that reaches the cap.
    capture.clear();
    // Lands one second after the third row and in the same window, so the cap now cuts inside a
    // window. The row with 2.0 watts stays and the one with 9 is left out.
    addSample(kJsonFrom + 2 * 86400 + 2, 9);
    const json capped = exportDocument({ExportSeries::power}, kJsonFrom, kJsonFrom + 5 * 86400);
    ASSERT_EQ(capped["series"]["power"].size(), 3u);
    EXPECT_EQ(capped["series"]["power"][2]["wattage"], 2.0);
    EXPECT_EQ(capture.count(LogLevel::notice, "truncated at 3 rows"), 1u);
}

// "All" from 1970 in one document: every series read from its own first row on.
TEST_F(JsonExportTest, AllFrom1970ReadsOnlyTheDaysThatHoldRows) {
    addSample(kJsonFrom + 10, 1);
    addSample(kJsonFrom + 200 * 86400.0, 2);
    int windows = 0;
    // The hook counts the windows read. It refers to the local counter, so exports with these
    // options must end before the test does.
    options.afterWindow = [&windows](const ExportWindow&) { ++windows; };
    // The range spans 19844 days up to kJsonFrom and 201 more. Starting at the first row would
    // still read about 200 days, so the limit of three also requires the gap between the two rows
    // to be skipped.
    const json document = exportDocument({ExportSeries::power, ExportSeries::sessions}, 0, kJsonFrom + 201 * 86400.0);
    ASSERT_EQ(document["series"]["power"].size(), 2u);
    EXPECT_EQ(document["series"]["sessions"], json::array());
    EXPECT_LE(windows, 3) << "two windows with rows and at most one without";
}

TEST_F(JsonExportTest, TextFormSkipsUnreadableWindowsButNeverFails) {
    addSample(kJsonFrom, 1);
    // Dropped through the seeding connection, so the exporter meets the missing table only when it
    // reads.
    ASSERT_EQ(home.seed->exec("DROP TABLE battery_epoch"), SQLITE_OK);
    // Two days make two windows, and a failure in the first does not keep the second from being
    // tried. The power series is not affected by the other's errors.
    const json document = exportDocument({ExportSeries::power, ExportSeries::batteryEpochs}, kJsonFrom, kJsonFrom + 2 * 86400);
    EXPECT_EQ(document["series"]["power"].size(), 1u);
    EXPECT_EQ(document["series"]["batteryEpochs"], json::array());
    // Each of the two windows reports the dropped table once: at the step of a statement prepared
    // against the old schema or already at its preparation, depending on whether the store's
    // connection had read the schema again (its launch check may run before or after the drop).
    EXPECT_EQ(capture.count(LogLevel::error, "exportJSON battery_epoch "), 2u);
    EXPECT_EQ(capture.count(LogLevel::error, "failed: rc=1"), 2u);

    // Even without a store the text form returns a complete document, with an empty array for the
    // series.
    home.store.reset();
    const json gone = exportDocument({ExportSeries::power}, kJsonFrom, kJsonFrom + 60);
    EXPECT_EQ(gone["series"]["power"], json::array());
}

TEST_F(JsonExportTest, FileFormWritesTheSameDocumentAndFailsWithoutTouchingTheDestination) {
    // The rows lie 40000 seconds apart: three fall in the first day, two in the second and none in
    // the third, so the file is put together from several windows.
    for (int i = 0; i < 5; ++i) addSample(kJsonFrom + i * 40000, i);
    const auto destination = home.exportDir / "history.json";
    // Old content shows that a successful export replaces the file.
    test::writeText(destination, "{\"old\": true}");
    const std::vector series{ExportSeries::power, ExportSeries::collection};

    exporter().exportJSON(series, jsonAt(kJsonFrom), jsonAt(kJsonFrom + 3 * 86400), destination);
    // Whole texts can be compared because exported_at comes from the fixture's clock, which has to
    // stand still between the two exports.
    EXPECT_EQ(test::fileText(destination), exporter().exportJSON(series, jsonAt(kJsonFrom), jsonAt(kJsonFrom + 3 * 86400)));
    // The listing would reveal any other file left beside the destination.
    EXPECT_EQ(test::directoryNames(home.exportDir), std::vector<std::string>{"history.json"});

    const std::string previous = test::fileText(destination);
    ASSERT_EQ(home.seed->exec("DROP TABLE collection_intervals"), SQLITE_OK);
    try {
        exporter().exportJSON(series, jsonAt(kJsonFrom), jsonAt(kJsonFrom + 3 * 86400), destination);
        // Reached only if nothing was thrown; otherwise a silent success would pass the test.
        FAIL() << "export succeeded";
    } catch (const ExportFailure& failure) {
        // The context names the operation and the table, which tells a caller which series broke
        // the export.
        EXPECT_EQ(failure.context(), "exportJSON collection_intervals");
    }
    // The file must hold the bytes of the last good export, and the failed attempt must leave
    // nothing next to it.
    EXPECT_EQ(test::fileText(destination), previous);
    EXPECT_EQ(test::directoryNames(home.exportDir), std::vector<std::string>{"history.json"});
}

TEST_F(JsonExportTest, WindowsLargerThanAChunkArriveWhole) {
    constexpr int kRows = 6000;  // about 5 MiB of JSON and 1.1 MiB of CSV in one window
    // One transaction for all rows, since SQLite would otherwise commit each insert by itself.
    home.seed->exec("BEGIN");
    // One row per second for 6000 seconds stays well below a day, so all rows share a single
    // window.
    for (int i = 0; i < kRows; ++i) insertRow(*home.seed, "power_samples", test::fullPowerSample(kJsonFrom + i, i));
    home.seed->exec("COMMIT");
    const std::vector series{ExportSeries::power};
    const auto jsonFile = home.exportDir / "history.json";
    const auto csvFile = home.exportDir / "power.csv";

    exporter().exportJSON(series, jsonAt(kJsonFrom), jsonAt(kJsonFrom + kRows), jsonFile);
    exporter().exportCSV(ExportSeries::power, jsonAt(kJsonFrom), jsonAt(kJsonFrom + kRows), csvFile);

    const std::string text = exporter().exportJSON(series, jsonAt(kJsonFrom), jsonAt(kJsonFrom + kRows));
    // The text form serves as the reference: a piece lost, repeated or swapped while writing the
    // file would make the two differ.
    EXPECT_EQ(test::fileText(jsonFile), text);
    const json rows = json::parse(text)["series"]["power"];
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(rows[kRows - 1]["wattage"], kRows - 1.0);
    const auto lines = test::lines(test::fileText(csvFile));
    // One line more than there are rows, for the header.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRows) + 1);
    // The last row is 5999 seconds after midnight, 1 h 39 min 59 s. The 28 characters cover the
    // time (20), the wattage 5999.0 (6) and two commas.
    EXPECT_EQ(lines.back().substr(0, 28), "2024-05-01T01:39:59Z,5999.0,");
}

}  // namespace
}  // namespace pelmox
