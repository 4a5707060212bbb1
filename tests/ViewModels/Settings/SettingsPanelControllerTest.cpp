/*
 * These tests check which sections the settings panel lists and how SettingsPanelController turns
 * switches, buttons and notifications into stored settings, system calls and short-lived messages.
 * The fixture joins real settings, defaults and an autostart entry in a temporary folder to a
 * virtual clock and a hand-pumped main queue. Delayed effects therefore show up only after the
 * clock is advanced and the queue is pumped, in that order. Small recording doubles take the place
 * of the URL opener and the calendar, and several tests walk a table of cases with a fresh panel
 * for each row.
 */
#include "ViewModels/Settings/SettingsPanelController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Models/Settings/DevMode.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Desktop/XdgAutostart.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Accepts only the addresses listed in `accepts`, so a new instance refuses everything, which is
// how the failure messages are provoked.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        // Noted before the answer is worked out, so refused attempts are counted too.
        opened.push_back(url);
        return accepts.contains(url);
    }
    std::set<std::string> accepts;
    std::vector<std::string> opened;
};

// Reports whatever status the test has set and counts how often it is read. A request for access
// fails the test on the spot.
class FixedEventStore final : public EventStore {
public:
    EventAuthorizationStatus authorizationStatus() const override {
        ++reads;
        return status;
    }
    void requestFullAccess(std::function<void(bool)>) override { ADD_FAILURE() << "the panel only reads the status"; }
    std::vector<CalendarEvent> events(WallTime, WallTime) const override { return {}; }
    Subscription observeChanges(std::function<void()>) override { return {}; }
    EventAuthorizationStatus status = EventAuthorizationStatus::notDetermined;
    // Mutable because the status is read through a const method that still has to count.
    mutable int reads = 0;
};

// Holds everything a panel needs and keeps it alive across repeated open() calls. The panel is
// declared last and so goes first, before the settings, queue and login item it works with.
class SettingsPanelControllerTest : public ::testing::Test {
protected:
    // The login item as the application has it: the XDG autostart entry in a private config
    // folder, for a program installed under `installed`.
    void useLoginItem(const std::filesystem::path& executable) {
        // The three callbacks below each hold a share of this entry, so it lives as long as the
        // manager that owns them.
        auto entry = std::make_shared<XdgAutostartEntry>(autostart(), LaunchAtLoginManager::applicationID, executable,
                                                         "Pelmox");
        LaunchAtLoginManager::Configuration config;
        config.executable = executable;
        // Sets the boundary between installed and not installed: usr/bin/Pelmox under the
        // temporary folder lies inside it, build/Pelmox lies outside.
        config.installRoots = {dir / "usr"};
        config.status = [entry] { return entry->status(); };
        config.registerItem = [entry] { entry->registerItem(); };
        config.unregisterItem = [entry] { entry->unregisterItem(); };
        // The manager gets the same defaults that userDisabled() reads, so a recorded opt-out is
        // visible to the tests.
        loginItem = std::make_shared<LaunchAtLoginManager>(std::move(config), &defaults);
        services->loginItem = loginItem;
    }
    std::filesystem::path autostart() const { return dir / "config" / "autostart"; }
    std::filesystem::path entryFile() const { return autostart() / "com.pelmox.app.desktop"; }
    std::filesystem::path installedProgram() const { return dir / "usr" / "bin" / "Pelmox"; }

    // Puts a new panel in place of the last one, whose references become invalid. The optional
    // target is the section to scroll to after appearing, and the callback counts close requests.
    SettingsPanelController& open(std::optional<std::string> target = std::nullopt) {
        controller = std::make_unique<SettingsPanelController>(
            SettingsPanelController::Environment{settings, &devMode, notifications, services, mainQueue},
            std::move(target), [this] { ++closes; });
        return *controller;
    }
    void step(Duration delta) {
        // Advancing comes first so that whatever falls due is already waiting when the queue is
        // pumped. The other way round, it would be left over until the next step.
        clock->advance(delta);
        mainQueue->pump();
    }
    // Goes through a separate manager on the same defaults, so it sees what was saved and not
    // merely what the panel holds.
    PelmoxSettings stored() { return SettingsManager(defaults).settings.get(); }
    // There are three outcomes: no value when nothing was ever recorded, true for an opt-out, and
    // false once login launch has been allowed again.
    std::optional<bool> userDisabled() { return defaults.boolean(LaunchAtLoginManager::userDisabledKey); }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    DevMode devMode{defaults};
    NotificationCenter notifications;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    // The initialiser reads `clock`, and members are built in declaration order, so this one must
    // stay below the clock.
    std::shared_ptr<SettingsPanelServices> services = [this] {
        auto made = std::make_shared<SettingsPanelServices>();
        made->clock = clock;
        return made;
    }();
    std::shared_ptr<LaunchAtLoginManager> loginItem;
    std::unique_ptr<SettingsPanelController> controller;
    int closes = 0;
};

// Reduces a plan to its order of sections, so the table below need not repeat titles and icons.
std::vector<SettingsSection> sections(const std::vector<SettingsSectionEntry>& plan) {
    std::vector<SettingsSection> shown;
    for (const auto& entry : plan) shown.push_back(entry.section);
    return shown;
}

TEST(SettingsSectionPlanTest, TheTwoBatteryEntriesFollowTheirOwnConditions) {
    using enum SettingsSection;
    // The sections present under all conditions, in display order. The battery entries are slotted
    // in after the third one, softwareUpdate.
    const std::vector<SettingsSection> always{display, general, softwareUpdate, insights, powerRules, data,
                                              dataHistory, mcp, advanced, debugMode, footer};
    struct Case {
        bool systemLimit;
        bool batteryControl;
        std::vector<SettingsSection> extra;
    };
    for (const Case& c : std::vector<Case>{{false, false, {}},
                                           {true, false, {batteryCharging}},
                                           {false, true, {batteryControl}},
                                           {true, true, {batteryCharging, batteryControl}}}) {
        SCOPED_TRACE(testing::Message() << c.systemLimit << c.batteryControl);
        const auto plan = settingsSectionPlan({c.systemLimit, c.batteryControl});
        auto expected = always;
        // With both conditions true, batteryCharging lands at index 3 and batteryControl at 4,
        // pushing insights from 3 to 5. With one true, that entry takes index 3 alone.
        expected.insert(expected.begin() + 3, c.extra.begin(), c.extra.end());
        EXPECT_EQ(sections(plan), expected);
    }
    const auto plan = settingsSectionPlan({true, true});
    EXPECT_EQ(plan[3], (SettingsSectionEntry{batteryCharging, "Battery Charging", "battery.75percent", std::nullopt}));
    EXPECT_EQ(plan[4].viewId, "batteryControl");
    EXPECT_FALSE(plan[4].card());
    // Without the battery entries dataHistory sits at index 6 and mcp at 7; the two insertions
    // move them to 8 and 9.
    EXPECT_EQ(plan[8].viewId, "dataHistory");
    EXPECT_EQ(plan[9], (SettingsSectionEntry{mcp, "MCP Server", "terminal", "mcp"}));
}

TEST(SettingsSectionPlanTest, TheVersionShowsADashForEachMissingPart) {
    EXPECT_EQ(appVersionDisplay({"1.4.0", "212", {}, {}}), "1.4.0 (212)");
    // The parts are replaced independently, so a known version keeps its number when only the
    // build is missing.
    EXPECT_EQ(appVersionDisplay({"1.4.0", std::nullopt, {}, {}}), "1.4.0 (\u2014)");
    EXPECT_EQ(appVersionDisplay({}), "\u2014 (\u2014)");
}

// Developer mode off shows wattage whatever is stored and offers nothing else; choosing it is
// what stores it.
TEST_F(SettingsPanelControllerTest, TheMenuBarPickerOffersEveryStyleOnlyInDeveloperMode) {
    // Stores a style that is not offered while developer mode is off, so that the shown and the
    // stored value differ.
    settings.settings.modify([](PelmoxSettings& record) { record.menuBarMode = MenuBarMode::percentage; });
    SettingsPanelController& panel = open();
    EXPECT_EQ(panel.offeredMenuBarModes(), std::vector{MenuBarMode::wattage});
    EXPECT_EQ(panel.shownMenuBarMode(), MenuBarMode::wattage);
    // Showing wattage must not overwrite the stored choice, or it could not return when developer
    // mode is switched on below.
    EXPECT_EQ(panel.settings().menuBarMode, MenuBarMode::percentage);

    int changes = 0;
    const auto counting = panel.changed.connect([&] { ++changes; });
    devMode.setEnabled(true);
    // The panel passes the developer mode change on as one signal of its own, without being
    // reopened.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panel.offeredMenuBarModes().size(), 6u);
    EXPECT_EQ(panel.offeredMenuBarModes().front(), MenuBarMode::automatic);
    EXPECT_EQ(panel.shownMenuBarMode(), MenuBarMode::percentage);
}

// Whichever switch went off last, the menu-bar icon is the one that comes back; the Dock switch
// sets the activation policy at once.
TEST_F(SettingsPanelControllerTest, OneIconAlwaysShowsAndTheDockSwitchActsAtOnce) {
    std::vector<ActivationPolicy> policies;
    services->setActivationPolicy = [&](ActivationPolicy policy) { policies.push_back(policy); };
    // The first pair is the state before the switch is touched and the last pair the state
    // expected afterwards. In the second row only the Dock icon shows; turning it off would leave
    // none, so the menu-bar icon is turned on.
    struct Case {
        bool menuBar, dock;
        bool switchDock;  // else the menu-bar switch
        bool turnOn;
        bool menuBarAfter, dockAfter;
    };
    for (const Case& c : std::vector<Case>{
             {true, false, false, false, true, false},  // menu bar off: straight back on
             {false, true, true, false, true, false},   // Dock off: the menu bar comes back
             {true, false, true, true, true, true},     // Dock on
             {true, true, false, false, false, true},   // menu bar off while the Dock shows
         }) {
        SCOPED_TRACE(testing::Message() << c.menuBar << c.dock << c.switchDock << c.turnOn);
        // Written straight to the record, because going through the panel's setters would already
        // apply the rule under test.
        settings.settings.modify([&](PelmoxSettings& record) {
            record.showInMenuBar = c.menuBar;
            record.showInDock = c.dock;
        });
        policies.clear();
        SettingsPanelController& panel = open();
        if (c.switchDock) {
            panel.setShowInDock(c.turnOn);
            // Exactly one policy is expected for each use of the Dock switch, chosen by the Dock
            // state that results.
            EXPECT_EQ(policies, std::vector{c.dockAfter ? ActivationPolicy::regular : ActivationPolicy::accessory});
        } else {
            panel.setShowInMenuBar(c.turnOn);
            // The menu-bar switch leaves the activation policy alone, even in the row where its
            // icon is forced back on.
            EXPECT_TRUE(policies.empty());
        }
        EXPECT_EQ(stored().showInMenuBar, c.menuBarAfter);
        EXPECT_EQ(stored().showInDock, c.dockAfter);
    }
}

// The real autostart entry in a private config folder: switching on writes it, off removes it
// and records the opt-out.
TEST_F(SettingsPanelControllerTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    useLoginItem(installedProgram());
    SettingsPanelController& panel = open();
    panel.setLaunchAtLogin(true);
    EXPECT_TRUE(std::filesystem::exists(entryFile()));
    EXPECT_EQ(panel.launchAtLoginError(), std::nullopt);
    // A stored false, not just an absent key: switching on records that there is no opt-out.
    EXPECT_EQ(userDisabled(), false);
    EXPECT_TRUE(stored().launchAtLogin);

    panel.setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
    EXPECT_EQ(userDisabled(), true) << "the next start leaves the login item alone";
    EXPECT_FALSE(stored().launchAtLogin);
}

// A failed enable shows its error, sets the switch back to what the system has, and keeps the
// error: the write-back is not a change of the person's, so it neither clears the error nor
// writes an opt-out. The next change of the person's replaces the error.
TEST_F(SettingsPanelControllerTest, AFailedEnableKeepsItsErrorAndWritesNoOptOut) {
    // Two ways for enabling to fail: the program lies outside the install roots, or the entry
    // cannot be written to disk.
    struct Case {
        const char* name;
        bool outsideInstallRoots;
        std::optional<std::string> error;  // none: a write failure with the system's description
    };
    for (const Case& c : std::vector<Case>{
             {"not installed", true, LaunchAtLoginManager::notInstalledMessage},
             {"autostart folder blocked", false, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // Each row ends by switching off, which records an opt-out, and may leave a blocked folder
        // behind. Both are cleared here, as a leftover opt-out would fail the check made after the
        // next failed enable.
        std::filesystem::remove_all(dir / "config");
        defaults.remove(LaunchAtLoginManager::userDisabledKey);
        settings.settings.modify([](PelmoxSettings& record) { record.launchAtLogin = false; });
        useLoginItem(c.outsideInstallRoots ? dir / "build" / "Pelmox" : installedProgram());
        if (!c.outsideInstallRoots) {
            std::filesystem::create_directories(dir / "config");
            // An ordinary file occupies the path where the autostart folder should be, so the
            // entry cannot be created inside it.
            std::ofstream(autostart()) << "a file where the folder goes";
        }
        SettingsPanelController& panel = open();
        int changes = 0;
        const auto counting = panel.changed.connect([&] { ++changes; });
        panel.setLaunchAtLogin(true);
        ASSERT_TRUE(panel.launchAtLoginError());
        // The first row has a fixed message to compare. The second carries the system's own
        // wording, so only the mention of the autostart path is checked.
        if (c.error) EXPECT_EQ(*panel.launchAtLoginError(), *c.error);
        else EXPECT_NE(panel.launchAtLoginError()->find("autostart"), std::string::npos);
        EXPECT_FALSE(panel.settings().launchAtLogin) << "the switch shows what the system has";
        EXPECT_FALSE(stored().launchAtLogin);
        // Either no value or false is acceptable here; only a recorded opt-out is wrong.
        EXPECT_NE(userDisabled(), true) << "no opt-out the person did not make";
        EXPECT_GT(changes, 0);

        // Showing the panel again resyncs without touching the error.
        panel.resyncLaunchAtLoginFromSystem();
        EXPECT_TRUE(panel.launchAtLoginError());
        // The switch already shows off, yet this call still counts as the person's choice: it
        // clears the error and records the opt-out that the failed enable did not.
        panel.setLaunchAtLogin(false);
        EXPECT_EQ(panel.launchAtLoginError(), std::nullopt);
        EXPECT_EQ(userDisabled(), true);
    }
}

// A login item switched on in the system's own settings shows on and cancels the opt-out.
TEST_F(SettingsPanelControllerTest, OpeningThePanelFollowsALoginItemEnabledElsewhere) {
    useLoginItem(installedProgram());
    // Starts from a recorded opt-out so that its cancellation can be seen below.
    defaults.set(LaunchAtLoginManager::userDisabledKey, true);
    // A separate entry object writes the same file, which stands for a change made outside the
    // panel and its manager.
    XdgAutostartEntry(autostart(), LaunchAtLoginManager::applicationID, installedProgram(), "Pelmox").registerItem();
    // No switch is touched: appearing alone makes the panel read the system state and store it.
    open().appear();
    EXPECT_TRUE(stored().launchAtLogin);
    EXPECT_EQ(userDisabled(), false);
}

TEST_F(SettingsPanelControllerTest, TheSetupWizardButtonClosesThePanelFirst) {
    std::vector<int> closesAtPost;
    // Keeps the number of closes at the moment the notification arrives. A 1 shows the panel had
    // already closed; posting first would record 0.
    const auto wizard = notifications.addObserver(pelmoxLaunchSetupWizard,
                                                  [&](const Notification&) { closesAtPost.push_back(closes); });
    open().launchSetupWizard();
    EXPECT_EQ(closesAtPost, std::vector{1});
}

// A newer text replaces an older one at once and keeps its full 4 s; an older deadline never
// removes a newer, different text; the same text twice goes 4 s after its first show.
TEST_F(SettingsPanelControllerTest, TheToastKeepsItsTextFourSecondsFromItsOwnShow) {
    // On a timeline from the first call, "first" is due to go at 4 s and "second", shown at 1 s,
    // at 5 s. The steps stop at 1, 4 and 5 s, so the check at 4 s falls exactly on the older
    // deadline.
    SettingsPanelController& panel = open();
    panel.showTransientToast("first");
    step(1s);
    panel.showTransientToast("second");
    EXPECT_EQ(panel.toastText(), "second");
    step(3s);
    EXPECT_EQ(panel.toastText(), "second") << "the first one's deadline leaves the second alone";
    step(1s);
    EXPECT_EQ(panel.toastText(), std::nullopt) << "5 s after the first call";

    // Shown at 5 s and again at 6 s on the same timeline. The earlier deadline at 9 s finds an
    // equal text and removes it, and the later one at 10 s finds nothing to remove.
    panel.showTransientToast("same");
    step(1s);
    panel.showTransientToast("same");
    step(3s);
    EXPECT_EQ(panel.toastText(), std::nullopt) << "4 s after the first of the two";
    step(1s);
    EXPECT_EQ(panel.toastText(), std::nullopt);
}

// The settings extension first, then the older pane, else a toast; an opened pane shows none.
TEST_F(SettingsPanelControllerTest, BatterySettingsFallBackToTheOlderPaneThenToATip) {
    auto urls = std::make_shared<RecordingUrlOpener>();
    services->openBatterySettings = [urls] {
        // The second address is tried only when the first is refused, so the number of recorded
        // attempts tells which branch was taken.
        return urls->open("x-apple.systempreferences:com.apple.Battery-Settings.extension") ||
               urls->open("x-apple.systempreferences:com.apple.preference.battery");
    };
    struct Case {
        std::set<std::string> accepts;
        std::size_t tries;
        bool toast;
    };
    for (const Case& c : std::vector<Case>{
             {{"x-apple.systempreferences:com.apple.Battery-Settings.extension"}, 1, false},
             {{"x-apple.systempreferences:com.apple.preference.battery"}, 2, false},
             {{}, 2, true},
         }) {
        urls->accepts = c.accepts;
        // One opener serves every row, so the attempts of the previous row must be dropped before
        // counting.
        urls->opened.clear();
        SettingsPanelController& panel = open();
        panel.openBatterySettings();
        EXPECT_EQ(urls->opened.size(), c.tries);
        EXPECT_EQ(panel.toastText(), c.toast ? std::optional<std::string>(SettingsPanelController::batterySettingsFailure)
                                             : std::nullopt);
    }
}

// Only denied or restricted access raises the banner; the status is read when the panel
// appears and after every change of the prediction switch, and never asked for.
TEST_F(SettingsPanelControllerTest, TheCalendarBannerFollowsTheLastReadPermission) {
    auto store = std::make_shared<FixedEventStore>();
    services->calendar = store;
    for (const auto& [status, denied] : std::vector<std::pair<EventAuthorizationStatus, bool>>{
             {EventAuthorizationStatus::denied, true},
             {EventAuthorizationStatus::restricted, true},
             {EventAuthorizationStatus::notDetermined, false},
             {EventAuthorizationStatus::fullAccess, false},
             {EventAuthorizationStatus::writeOnly, false}}) {
        store->status = status;
        SettingsPanelController& panel = open();
        // A new panel raises no banner, even when access is already denied, because the status has
        // not been read yet.
        EXPECT_FALSE(panel.calendarAccessDenied());
        panel.appear();
        mainQueue->pump();
        EXPECT_EQ(panel.calendarAccessDenied(), denied);
    }
    SettingsPanelController& panel = open();
    // Changed on a panel that has not appeared, so the banner checked below can only come from the
    // reads made by the prediction switch.
    store->status = EventAuthorizationStatus::denied;
    const int before = store->reads;
    panel.setCalendarPrediction(true);
    panel.setCalendarPrediction(false);
    mainQueue->pump();
    // One read for switching on and one for switching off; the difference leaves out the reads of
    // the panels above.
    EXPECT_EQ(store->reads, before + 2);
    EXPECT_TRUE(panel.calendarAccessDenied());
    EXPECT_FALSE(stored().calendarPredictionEnabled);

    // This opener accepts nothing, so the attempt is recorded and then fails, which brings up the
    // toast. It is put into the shared services after the panel was opened, and the panel still
    // uses it.
    auto urls = std::make_shared<RecordingUrlOpener>();
    services->urls = urls;
    panel.openCalendarSettings();
    EXPECT_EQ(urls->opened, std::vector<std::string>{SettingsPanelController::calendarSettingsURL});
    EXPECT_EQ(panel.toastText(), SettingsPanelController::calendarSettingsFailure);
}

// 0.05 s after appearing, and after each request with a string under "scrollTo" while shown.
TEST_F(SettingsPanelControllerTest, ScrollRequestsArriveAShortMomentLater) {
    SettingsPanelController& panel = open("mcp");
    std::vector<std::string> scrolled;
    const auto following = panel.scrollRequested.connect([&](const std::string& id) { scrolled.push_back(id); });
    panel.appear();
    // Stops 10 ms short of the 50 ms delay to show that nothing is sent early; the next step lands
    // exactly on it.
    step(40ms);
    EXPECT_TRUE(scrolled.empty());
    step(10ms);
    EXPECT_EQ(scrolled, std::vector<std::string>{"mcp"});

    // A null payload, a number instead of a string and a wrong key. None may schedule a scroll; if
    // one did, it would turn up beside "diagnostics" in the comparison below.
    for (const nlohmann::json& ignored : {nlohmann::json(), nlohmann::json{{"scrollTo", 3}}, nlohmann::json{{"to", "mcp"}}}) {
        notifications.post(pelmoxOpenSettings, ignored);
    }
    notifications.post(pelmoxOpenSettings, {{"scrollTo", "diagnostics"}});
    step(50ms);
    EXPECT_EQ(scrolled, (std::vector<std::string>{"mcp", "diagnostics"}));
    EXPECT_EQ(closes, 0) << "a request neither opens nor closes the panel";

    // Once the panel has disappeared, a valid request is ignored too, so the count stays at the
    // two earlier scrolls.
    panel.disappear();
    notifications.post(pelmoxOpenSettings, {{"scrollTo", "mcp"}});
    step(50ms);
    EXPECT_EQ(scrolled.size(), 2u);
}

}  // namespace
}  // namespace pelmox
