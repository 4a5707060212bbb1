/*
 * Exercises a controller that exports stored history as CSV files or one JSON document, using a
 * seeded database, a scripted file panel, a settable clock and a fixed time zone. Starting an
 * export checks the input, asks the panel for a location and hands the writing to a background
 * executor; the outcome returns through the main queue. Both stand still until a test moves them,
 * so the state can be read before, during and after a run. make() builds a controller over the
 * shared fixture parts, and finishWrites() carries a started export to its end.
 */
#include "ViewModels/Settings/HistoryExportController.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Models/History/UnixTime.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Desktop/FileChooser.h"
#include "Support/SeededHome.h"
#include "Support/HeldExecutor.h"
#include "Support/NonEnglishLocale.h"
#include "Support/ScopedTimeZone.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::SeededHome;

constexpr double kDay = 1714521600;  // 2024-05-01T00:00:00Z

WallTime at(double seconds) { return *dateFromUnixSeconds(seconds); }

// Answers every panel with the location the test set; none means the person cancelled.
class ScriptedChooser final : public FileChooser {
  public:
    // The request is recorded before the answer is given, so a cancelled panel still counts as
    // opened.
    std::optional<std::filesystem::path> chooseSaveFile(const SaveRequest& request) override {
        saveRequests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> chooseFolder(const FolderRequest& request) override {
        folderRequests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> chooseApplication(const ApplicationRequest&) override { return answer; }
    std::optional<std::filesystem::path> answer;
    std::vector<SaveRequest> saveRequests;
    std::vector<FolderRequest> folderRequests;
};

// A seeded history file, the export controller over it, writes held until the test runs them.
class HistoryExportControllerTest : public ::testing::Test {
  protected:
    // Seeds 40 power samples a minute apart, from 00:00 to 00:39, and sessions at 00:00, 00:10 and
    // 00:20, the middle one charging. They all lie inside the one-day range that make() sets, so
    // the full counts are expected in the output.
    HistoryExportControllerTest() {
        for (int i = 0; i < samples; ++i) {
            test::insertRow(*home.seed, "power_samples", test::fullPowerSample(kDay + 60.0 * i, 5 + i % 7));
        }
        for (int i = 0; i < 3; ++i) {
            test::insertRow(*home.seed, "sessions",
                            {{"id", "S" + std::to_string(i)}, {"start_time", kDay + i * 600.0},
                             {"is_charging", std::int64_t{i % 2}}});
        }
        home.clock->setWallTime(at(kDay + 86400));
        chooser->answer = home.exportDir;
    }

    // Replaces the fixture's controller, so a reference from an earlier call is dead after the
    // next one. The store and the hook are looked up through `this` when they are called, which
    // lets a test drop the store or install the hook after make() has returned.
    HistoryExportController& make() {
        HistoryExportController::Environment environment;
        environment.database = [this] { return home.store; };
        environment.files = chooser;
        environment.background = background;
        environment.mainQueue = mainQueue;
        environment.clock = home.clock;
        environment.afterSeries = [this](ExportSeries series) {
            if (afterSeries) afterSeries(series);
        };
        controller = std::make_unique<HistoryExportController>(std::move(environment));
        controller->setFromDate(at(kDay));
        controller->setToDate(at(kDay + 86400));
        return *controller;
    }
    // The order matters: the run reports its outcome through the main queue, so pumping first
    // would leave the exporting flag and the status as they were.
    void finishWrites() {
        background->runAll();
        mainQueue->pump();
    }
    std::filesystem::path csvFile(ExportSeries series) const {
        return home.exportDir / HistoryExportController::csvFileName(series, at(kDay), at(kDay + 86400));
    }
    // Data rows of a CSV file (the header not counted).
    std::size_t csvRows(ExportSeries series) const { return test::lines(test::fileText(csvFile(series))).size() - 1; }

    static constexpr int samples = 40;
    // File names carry local time, so the zone is fixed to make kDay read as 20240501-0000. Being
    // declared before home, it is in force while the history is seeded.
    test::ScopedTimeZone utc{"UTC"};
    SeededHome home;
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::shared_ptr<test::HeldExecutor> background = std::make_shared<test::HeldExecutor>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::function<void(ExportSeries)> afterSeries;
    // Declared last and so destroyed first, while the store, queue, clock and hook that its
    // environment reaches are still alive.
    std::unique_ptr<HistoryExportController> controller;
};

TEST_F(HistoryExportControllerTest, StartsAtTheLastSevenDaysWithEverySeriesAsCSV) {
    // Built without make(), so the dates are the controller's own: the end is the clock's now, the
    // start 7 * 86400 = 604800 s earlier. A null chooser and executor are enough because no export
    // is started here.
    HistoryExportController fresh({[] { return nullptr; }, nullptr, nullptr, mainQueue, home.clock, {}});
    EXPECT_EQ(fresh.toDate(), home.clock->now());
    EXPECT_EQ(fresh.toDate() - fresh.fromDate(), std::chrono::seconds(604800));
    for (const ExportSeries series : allCases<ExportSeries>()) EXPECT_TRUE(fresh.isSelected(series));
    EXPECT_EQ(fresh.exportButtonTitle(), "Export CSV");
    fresh.setFormat(HistoryExportFormat::json);
    EXPECT_EQ(fresh.exportButtonTitle(), "Export JSON");
    fresh.applyPreset(1);
    EXPECT_EQ(fresh.toDate() - fresh.fromDate(), 24h);
    fresh.applyAll();
    EXPECT_EQ(fresh.fromDate(), WallTime{});
    for (const ExportSeries series : allCases<ExportSeries>()) fresh.setSelected(series, false);
    EXPECT_FALSE(fresh.canExport());
}

// One CSV file per series, all eight named by slug and range, with the seeded rows.
TEST_F(HistoryExportControllerTest, CSVWritesOneFilePerSeriesIntoTheChosenFolder) {
    HistoryExportController& exporter = make();
    exporter.startExport();
    ASSERT_EQ(chooser->folderRequests.size(), 1u);
    EXPECT_EQ(chooser->folderRequests[0].prompt, "Export Here");
    EXPECT_TRUE(exporter.isExporting());
    EXPECT_FALSE(exporter.canExport());
    finishWrites();

    // The names are listed alphabetically, not in the order of writing, in which power and battery
    // precede sessions. A slug can differ from its enumerator: dailyMetrics gives
    // daily-model-inputs.
    EXPECT_EQ(test::directoryNames(home.exportDir),
              (std::vector<std::string>{
                  "pelmox-ai-energy-20240501-0000-20240502-0000.csv",
                  "pelmox-app-energy-20240501-0000-20240502-0000.csv",
                  "pelmox-battery-epochs-20240501-0000-20240502-0000.csv",
                  "pelmox-battery-health-20240501-0000-20240502-0000.csv",
                  "pelmox-collection-quality-20240501-0000-20240502-0000.csv",
                  "pelmox-daily-model-inputs-20240501-0000-20240502-0000.csv",
                  "pelmox-power-20240501-0000-20240502-0000.csv",
                  "pelmox-sessions-20240501-0000-20240502-0000.csv"}));
    EXPECT_EQ(csvRows(ExportSeries::power), static_cast<std::size_t>(samples));
    EXPECT_EQ(csvRows(ExportSeries::sessions), 3u);
    EXPECT_FALSE(exporter.isExporting());
    EXPECT_EQ(exporter.status(), "Saved");
}

TEST_F(HistoryExportControllerTest, JSONWritesOneDocumentWithTheChosenSeries) {
    HistoryExportController& exporter = make();
    exporter.setFormat(HistoryExportFormat::json);
    for (const ExportSeries series : allCases<ExportSeries>()) exporter.setSelected(series, false);
    exporter.setSelected(ExportSeries::sessions, true);
    exporter.setSelected(ExportSeries::power, true);
    const auto file = home.exportDir / "chosen.json";
    // JSON asks for a file, not a folder, so the answer has to be a file path. The suggested name
    // is only an offer: the document goes to the path the panel returns.
    chooser->answer = file;
    exporter.startExport();
    ASSERT_EQ(chooser->saveRequests.size(), 1u);
    EXPECT_EQ(chooser->saveRequests[0].suggestedName, "pelmox-export-20240501-0000-20240502-0000.json");
    EXPECT_EQ(chooser->saveRequests[0].fileTypes, std::vector<std::string>{"json"});
    finishWrites();

    const auto document = nlohmann::json::parse(test::fileText(file));
    EXPECT_EQ(document["series"]["power"].size(), static_cast<std::size_t>(samples));
    EXPECT_EQ(document["series"]["sessions"].size(), 3u);
    // The document is const, where operator[] needs a key that exists, so the absence of a series
    // has to be tested with contains().
    EXPECT_FALSE(document["series"].contains("battery"));
    EXPECT_EQ(exporter.status(), "Saved");
}

// A document that cannot be read is a failure: the earlier file stays as it was, never "{}".
TEST_F(HistoryExportControllerTest, AJSONExportThatCannotBeReadFailsAndKeepsTheEarlierFile) {
    HistoryExportController& exporter = make();
    exporter.setFormat(HistoryExportFormat::json);
    const auto file = home.exportDir / "earlier.json";
    test::writeText(file, "earlier export");
    chooser->answer = file;
    exporter.startExport();
    home.closeAll();  // the store goes before the write runs
    finishWrites();
    EXPECT_EQ(test::fileText(file), "earlier export");
    EXPECT_EQ(exporter.status(), "Failed");
    EXPECT_FALSE(exporter.isExporting());
}

// A failure on the third CSV file keeps the first two and writes no more.
TEST_F(HistoryExportControllerTest, ACSVFailureKeepsTheFilesBeforeItAndStops) {
    HistoryExportController& exporter = make();
    std::filesystem::create_directories(csvFile(ExportSeries::sessions));  // a folder where the file goes
    exporter.startExport();
    finishWrites();
    EXPECT_TRUE(std::filesystem::is_regular_file(csvFile(ExportSeries::power)));
    EXPECT_TRUE(std::filesystem::is_regular_file(csvFile(ExportSeries::battery)));
    // processEnergy comes after sessions, so its missing file shows that the run ended at the
    // failure and did not just skip one series.
    EXPECT_FALSE(std::filesystem::exists(csvFile(ExportSeries::processEnergy)));
    EXPECT_EQ(exporter.status(), "Failed");
}

// Cancel: the controls come back at once; the run stops before its next series, keeps what it
// wrote and says "Cancelled" when it ends.
TEST_F(HistoryExportControllerTest, CancelStopsBetweenSeriesAndKeepsTheFilesWritten) {
    HistoryExportController& exporter = make();
    // Runs inside background->runAll(), once battery, the second series, is done. Cancelling there
    // leaves two files, power and battery, and shows that the controls return while the run is
    // still under way.
    afterSeries = [&](ExportSeries series) {
        if (series != ExportSeries::battery) return;
        exporter.cancelExport();
        EXPECT_FALSE(exporter.isExporting());
        EXPECT_TRUE(exporter.canExport());
    };
    exporter.startExport();
    background->runAll();
    EXPECT_EQ(test::directoryNames(home.exportDir).size(), 2u);
    EXPECT_EQ(exporter.status(), std::nullopt) << "said only when the run is back";
    mainQueue->pump();
    EXPECT_EQ(exporter.status(), "Cancelled");
}

// Only the latest run speaks: a cancelled run that ends while a newer one writes neither clears
// the exporting state nor shows its outcome.
TEST_F(HistoryExportControllerTest, AnOlderRunEndsSilently) {
    HistoryExportController& exporter = make();
    exporter.startExport();
    exporter.cancelExport();
    exporter.startExport();
    ASSERT_EQ(background->held.size(), 2u);
    // Taking the first job out of the executor lets it finish alone. The second stays held, so the
    // older outcome reaches the main queue while the newer run still counts as exporting.
    auto older = std::move(background->held.front());
    background->held.pop_front();
    older();
    mainQueue->pump();
    EXPECT_TRUE(exporter.isExporting());
    EXPECT_EQ(exporter.status(), std::nullopt);

    finishWrites();
    EXPECT_FALSE(exporter.isExporting());
    EXPECT_EQ(exporter.status(), "Saved");
}

TEST_F(HistoryExportControllerTest, ChecksComeBeforeAnyPanel) {
    // Equal dates pass; a cancelled panel then says nothing.
    HistoryExportController& equal = make();
    equal.setToDate(at(kDay));
    chooser->answer.reset();
    equal.startExport();
    EXPECT_EQ(chooser->folderRequests.size(), 1u);
    EXPECT_EQ(equal.status(), std::nullopt);
    EXPECT_FALSE(equal.isExporting());
    chooser->folderRequests.clear();
    chooser->answer = home.exportDir;
    struct Case {
        const char* name;
        std::function<void(HistoryExportController&)> setUp;
        std::optional<std::string> status;
    };
    // "No database" has to stay the last case: it drops the fixture's store, which make() does not
    // bring back. The reversed range is off by a single second, the nearest neighbour of the equal
    // dates accepted above.
    for (const Case& c : std::vector<Case>{
             {"no series",
              [](HistoryExportController& exporter) {
                  for (const ExportSeries series : allCases<ExportSeries>()) exporter.setSelected(series, false);
              },
              "Select at least one series"},
             {"reversed range", [](HistoryExportController& exporter) { exporter.setToDate(at(kDay - 1)); },
              "\"From\" must be before \"To\""},
             {"no database", [this](HistoryExportController&) { home.store.reset(); }, "Database not ready yet"},
         }) {
        SCOPED_TRACE(c.name);
        HistoryExportController& exporter = make();
        c.setUp(exporter);
        exporter.startExport();
        EXPECT_EQ(exporter.status(), c.status);
        EXPECT_TRUE(chooser->folderRequests.empty());
        EXPECT_EQ(background->runs, 0);
    }
}

// A message shown 1 s after another keeps its own 2 s.
TEST_F(HistoryExportControllerTest, AStatusStaysItsOwnTwoSeconds) {
    HistoryExportController& exporter = make();
    for (const ExportSeries series : allCases<ExportSeries>()) exporter.setSelected(series, false);
    exporter.startExport();
    home.clock->advance(1s);
    mainQueue->pump();
    // With a series chosen the first check passes, so the second export fails on the range and its
    // message can be told from the first.
    exporter.setSelected(ExportSeries::power, true);
    exporter.setToDate(at(kDay - 1));
    exporter.startExport();
    // The first message appears at 0 s and the second at 1 s. At 2.5 s the first deadline, 2 s,
    // has passed and must not clear the second message; at 3 s the second one's own deadline does.
    home.clock->advance(1500ms);
    mainQueue->pump();
    EXPECT_EQ(exporter.status(), "\"From\" must be before \"To\"");
    home.clock->advance(500ms);
    mainQueue->pump();
    EXPECT_EQ(exporter.status(), std::nullopt);
}

// Gregorian digits in local time, whatever the process locale.
TEST(HistoryExportStampTest, LocalTimeWithoutTheProcessLocale) {
    if (!test::NonEnglishLocale::toolAvailable()) GTEST_SKIP() << "no localedef";
    test::NonEnglishLocale german;
    {
        test::ScopedTimeZone zone("UTC");
        EXPECT_EQ(HistoryExportController::stamp(at(kDay + 14 * 3600 + 5 * 60)), "20240501-1405");
    }
    // Kolkata is 5 h 30 min ahead of UTC, so midnight UTC is stamped 0530. The UTC scope above has
    // already closed, so the two zone changes do not overlap.
    test::ScopedTimeZone zone("Asia/Kolkata");
    EXPECT_EQ(HistoryExportController::stamp(at(kDay)), "20240501-0530");
    EXPECT_EQ(HistoryExportController::csvFileName(ExportSeries::dailyMetrics, at(kDay), at(kDay)),
              "pelmox-daily-model-inputs-20240501-0530-20240501-0530.csv");
}

}  // namespace
}  // namespace pelmox
