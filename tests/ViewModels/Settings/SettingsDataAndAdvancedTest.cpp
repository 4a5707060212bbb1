/*
 * These tests drive SettingsPanelController through its data, reset and uninstall actions, against
 * a seeded home and a temporary defaults file. Background work is held in an executor and
 * main-queue work waits for a pump, so each test decides when an asynchronous step happens and can
 * look at the state in between. Time moves only when the home's clock is advanced. Results are
 * checked in the stored settings, in the alerts shown and in the lists that the service callbacks
 * append to.
 */
#include <gtest/gtest.h>

#include "Models/Settings/DevMode.h"
#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Files/UserDefaults.h"
#include "Support/SeededHome.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Lifecycle/UninstallService.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/HeldExecutor.h"
#include "Support/ScriptedAlerts.h"
#include "Support/TempDir.h"
#include "ViewModels/Settings/SettingsPanelController.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Hands charging back a moment later, on the main queue, noting when it did.
class RecordingHelper final : public HelperRemoval {
  public:
    // The event list is held by reference, so it has to outlive the helper. The fixture's own list
    // is passed in, which also puts the helper's entry and the quit entry in one order.
    RecordingHelper(std::shared_ptr<MainQueue> queue, std::vector<std::string>& events)
        : queue_(std::move(queue)), events_(events) {}
    Task<void> disable() override {
        // Awaiting the hop suspends the coroutine until the main queue is pumped. That keeps the
        // teardown unfinished after confirmUninstall() returns, which the uninstall test relies
        // on.
        MainQueueHop later(queue_);
        co_await later;
        events_.push_back("helper disabled");
    }

  private:
    std::shared_ptr<MainQueue> queue_;
    std::vector<std::string>& events_;
};

// Builds one panel over real settings and defaults with scripted surroundings. The panel is
// declared last, so it is destroyed first, while the settings, queue and services it was given
// still exist.
class SettingsDataAndAdvancedTest : public ::testing::Test {
  protected:
    // The services are filled in here because the body runs after every member is built, so the
    // callbacks may capture the fixture and the alerts may be passed by address. A test can still
    // replace a callback, as the uninstall test does with quit.
    SettingsDataAndAdvancedTest() {
        services->clock = home.clock;
        services->background = background;
        services->alerts = &alerts;
        services->setEnergySamplingInterval = [this](double seconds) { trackerIntervals.push_back(seconds); };
        services->quit = [this] { events.push_back("quit"); };
    }
    // Replaces the panel, so a reference from an earlier call dangles afterwards. The new panel is
    // constructed before the old one is destroyed.
    SettingsPanelController& open() {
        panel = std::make_unique<SettingsPanelController>(
            SettingsPanelController::Environment{settings, &devMode, notifications, services, mainQueue},
            std::nullopt, [] {});
        return *panel;
    }
    // Runs the background work and what it hands back, until nothing is left.
    void settle() {
        // Background work comes first in a round so that the pump can deliver its results in the
        // same round. Work that this delivery starts is picked up by the next round, and four
        // rounds bound the exchange.
        for (int round = 0; round < 4; ++round) {
            background->runAll();
            mainQueue->pump();
        }
    }
    // Reads through a second manager built on the same defaults, so a value counts as stored only
    // if it got past the fixture's own settings object.
    PelmoxSettings stored() { return SettingsManager(defaults).settings.get(); }

    test::SeededHome home;
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    DevMode devMode{defaults};
    NotificationCenter notifications;
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<test::HeldExecutor> background = std::make_shared<test::HeldExecutor>();
    test::ScriptedAlerts alerts;
    std::vector<double> trackerIntervals;
    std::vector<std::string> events;
    std::shared_ptr<SettingsPanelServices> services = std::make_shared<SettingsPanelServices>();
    std::unique_ptr<SettingsPanelController> panel;
};

TEST_F(SettingsDataAndAdvancedTest, RetentionAndSamplingAreStoredAndSamplingReachesTheTrackers) {
    SettingsPanelController& data = open();
    data.setRetentionDays(365);
    EXPECT_EQ(stored().dataRetentionDays, 365);
    data.setRetentionDays(0);
    EXPECT_EQ(stored().dataRetentionDays, 0);
    data.setProcessSamplingInterval(1);
    EXPECT_EQ(stored().processEnergySamplingInterval, 1.0);
    // A single entry also shows that the two retention changes before it sent nothing to the
    // trackers.
    EXPECT_EQ(trackerIntervals, std::vector<double>{1.0});
    EXPECT_EQ(retentionOptions().back(), (std::pair<double, std::string>{365, "1 year"}));
}

// Read off the main thread when the panel appears: the size of the file and the sample count.
TEST_F(SettingsDataAndAdvancedTest, TheDatabaseRowShowsTheFiguresReadOffTheMainThread) {
    // Each row gets its own timestamp, one second after the previous one, and the count of 845 is
    // what the panel must report below.
    for (int i = 0; i < 845; ++i) test::insertRow(*home.seed, "power_samples", {{"timestamp", 1.7e9 + i}, {"wattage", 5.0}});
    services->database = [this] { return home.store; };
    SettingsPanelController& data = open();
    data.appear();
    EXPECT_EQ(data.databaseInfo(), std::nullopt) << "nothing is read on the main thread";
    settle();
    ASSERT_TRUE(data.databaseInfo());
    EXPECT_EQ(data.databaseInfo()->sampleCount, 845);
    EXPECT_EQ(data.databaseInfo()->bytes, static_cast<std::int64_t>(std::filesystem::file_size(home.databaseFile())));
    // The size is in units of 1024 * 1024 bytes: 12897485 / 1048576 is 12.3, while decimal
    // megabytes would give 12.9.
    EXPECT_EQ(SettingsPanelController::databaseInfoText({12897485, 845}), "12.3 MB \u00B7 845 samples");
}

// A database that opens within the second is shown after the one retry; none after it, none more.
TEST_F(SettingsDataAndAdvancedTest, AMissingDatabaseIsLookedForOnceMore) {
    std::shared_ptr<PelmoxDatabase> opened;
    // Captured by reference, so assigning the variable later changes what the next lookup finds.
    services->database = [&opened] { return opened; };
    SettingsPanelController& data = open();
    data.loadDatabaseInfo();
    settle();
    EXPECT_EQ(data.databaseInfo(), std::nullopt);
    opened = home.store;
    // Makes the retry due; the settle() after it then runs the second lookup.
    home.clock->advance(1s);
    settle();
    EXPECT_TRUE(data.databaseInfo());
    // One run for the first lookup and one for the retry.
    EXPECT_EQ(background->runs, 2);

    // Only the lookup goes back to empty, as the home still holds its store. The open() that
    // follows destroys the first panel, so its reference must not be used from here on.
    opened.reset();
    SettingsPanelController& never = open();
    never.loadDatabaseInfo();
    settle();
    home.clock->advance(1s);
    settle();
    EXPECT_EQ(never.databaseInfo(), std::nullopt);
    // The counter runs on from the first panel: its 2 runs plus a lookup and a retry for this one.
    EXPECT_EQ(background->runs, 4);
    home.clock->advance(5s);
    settle();
    EXPECT_EQ(background->runs, 4) << "no further retry";
}

// Reset restores every default and tells both trackers the default interval; developer mode
// and the answer "Cancel" change nothing.
TEST_F(SettingsDataAndAdvancedTest, ResetRestoresTheDefaultsAfterItsConfirmation) {
    devMode.setEnabled(true);
    SettingsPanelController& advanced = open();
    advanced.setProcessSamplingInterval(30);
    advanced.setRetentionDays(90);
    // Changed directly in the record to a value other than the default, so that the reset has
    // something to restore beyond what the panel's setters touched.
    settings.settings.modify([](PelmoxSettings& record) { record.showHabitScore = false; });
    // Drops the 30 recorded by the setter above, leaving only what the reset itself sends.
    trackerIntervals.clear();

    advanced.confirmReset();  // answered with its cancel button
    EXPECT_EQ(stored().dataRetentionDays, 90);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Reset Settings?");
    EXPECT_EQ(alerts.shown[0].informativeText, SettingsPanelController::resetMessage);

    // Queues the first button, the confirming one, for the next alert. Without a queued answer the
    // alert is cancelled, as in the call before.
    alerts.answerNext(0);
    advanced.confirmReset();
    const PelmoxSettings after = stored();
    EXPECT_EQ(after.dataRetentionDays, 0);
    EXPECT_EQ(after.processEnergySamplingInterval, 5.0);
    EXPECT_TRUE(after.showHabitScore);
    EXPECT_EQ(trackerIntervals, std::vector<double>{5.0});
    EXPECT_TRUE(devMode.isEnabled.get());
    advanced.setDeveloperMode(false);
    // The lookup gives an optional, so this asks for a stored false; a missing key would not
    // match.
    EXPECT_EQ(defaults.boolean("PelmoxDevMode"), false);
}

// Uninstall: the panel is covered at once and cannot start a second run; the application quits
// only after the teardown, whose helper step comes first and whose data step has run.
TEST_F(SettingsDataAndAdvancedTest, UninstallTearsDownFirstAndQuitsLast) {
    const Paths paths = Paths::underRoot(dir / "home");
    // Creates every data location first, since otherwise the check made at quit would find nothing
    // left even if no data step had run.
    for (const auto& path : UninstallService::dataArtifactPaths(paths, {})) std::filesystem::create_directories(path);
    LaunchAtLoginManager::Configuration login;
    login.executable = dir / "build" / "Pelmox";
    login.status = [] { return LoginItemStatus::notRegistered; };
    login.registerItem = [] {};
    login.unregisterItem = [] {};
    UninstallService::Environment environment;
    environment.mainQueue = mainQueue;
    environment.helper = std::make_shared<RecordingHelper>(mainQueue, events);
    environment.loginItem = std::make_shared<LaunchAtLoginManager>(std::move(login), &defaults);
    environment.defaults = &defaults;
    environment.trash = std::make_shared<FreedesktopTrash>(paths.dataHome, home.clock);
    environment.executable = dir / "build" / "Pelmox";
    environment.paths = paths;
    services->uninstall = std::make_shared<UninstallService>(std::move(environment));
    // Replaces the fixture's callback with one that looks at the disk at the moment of quitting.
    // One surviving path is enough to change the recorded word and fail the final comparison.
    services->quit = [this, paths] {
        bool dataLeft = false;
        for (const auto& path : UninstallService::dataArtifactPaths(paths, {})) dataLeft |= std::filesystem::exists(path);
        events.push_back(dataLeft ? "quit with data left" : "quit");
    };

    SettingsPanelController& advanced = open();
    advanced.confirmUninstall();  // "Cancel"
    EXPECT_FALSE(advanced.isUninstalling());
    alerts.answerNext(0);
    advanced.confirmUninstall();
    EXPECT_EQ(alerts.shown.back().message, "Uninstall Pelmox?");
    EXPECT_TRUE(advanced.isUninstalling());
    EXPECT_TRUE(events.empty()) << "the helper step is still under way";
    advanced.confirmUninstall();
    // The two alerts are the cancelled one and the confirmed one; the third call added none.
    EXPECT_EQ(alerts.shown.size(), 2u) << "no second confirmation while uninstalling";
    // Each pump may resume only part of the teardown, so it is repeated until both events are in.
    // The limit of ten lets a stalled teardown fail the comparison below instead of looping
    // forever.
    for (int i = 0; i < 10 && events.size() < 2; ++i) mainQueue->pump();
    EXPECT_EQ(events, (std::vector<std::string>{"helper disabled", "quit"}));
}

}  // namespace
}  // namespace pelmox
