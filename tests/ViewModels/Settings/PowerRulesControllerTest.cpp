/*
 * Tests the settings page for low-power rules: adding, editing and deleting them, choosing an
 * application, showing temperatures and warning when notifications are denied. Actions go through
 * the rules controller owned by a settings panel, while scripted desktop services supply the
 * chosen file, the permission status and the alert answers. Results are mostly read back from the
 * defaults store instead of the controller, so a change counts once it is saved. The permission
 * status arrives through the main queue and needs a pump before it shows.
 */
#include "ViewModels/Settings/PowerRulesController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Desktop/FileChooser.h"
#include "Platform/Desktop/Notifier.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/ScriptedAlerts.h"
#include "Support/TempDir.h"
#include "ViewModels/Settings/SettingsPanelController.h"

namespace pelmox {
namespace {

using Kind = LowPowerRule::Kind;

// Only the status matters to these tests, and they change it directly. Both callbacks complete at
// once: an authorization request is refused, and adding a notification reports no error.
class PermissionNotifier final : public Notifier {
  public:
    void setDelegate(std::weak_ptr<NotificationDelegate>) override {}
    NotificationAuthorizationStatus authorizationStatus() const override { return status; }
    void requestAuthorization(std::function<void(bool)> completion) override { completion(false); }
    std::vector<NotificationCategory> categories() const override { return {}; }
    void setCategories(std::vector<NotificationCategory>) override {}
    void add(NotificationRequest, std::function<void(std::optional<std::string>)> completion) override {
        completion(std::nullopt);
    }
    void removeDelivered(const std::vector<std::string>&) override {}
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::notDetermined;
};

class ApplicationChooser final : public FileChooser {
  public:
    std::optional<std::filesystem::path> chooseSaveFile(const SaveRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseFolder(const FolderRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseApplication(const ApplicationRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::vector<ApplicationRequest> requests;
};

// Refuses by default, so a test sees both the address that was asked for and how the controller
// reacts when it cannot be opened.
class RefusingUrls final : public UrlOpener {
  public:
    bool open(const std::string& url) override {
        opened.push_back(url);
        return accept;
    }
    bool accept = false;
    std::vector<std::string> opened;
};

class PowerRulesControllerTest : public ::testing::Test {
  protected:
    // The services are filled in before the panel is built from them. The panel shares the same
    // services object, so a test can still change a part of it later.
    PowerRulesControllerTest() {
        services->clock = clock;
        services->notifier = notifier;
        services->files = chooser;
        services->bundles = std::make_shared<FileBundleInfo>();
        services->urls = urls;
        services->alerts = &alerts;
        services->requestNotificationPermission = [this] {
            // Asked only once the new rule is stored.
            permissionAskedWithRules.push_back(SettingsManager(defaults).settings.get().lowPowerRules.size());
        };
        panel = std::make_unique<SettingsPanelController>(
            SettingsPanelController::Environment{settings, nullptr, notifications, services, mainQueue}, std::nullopt,
            [] {});
    }
    PowerRulesController& rules() { return panel->powerRules(); }
    // Loads a new SettingsManager from the defaults, so the list holds what was saved and not what
    // the panel's own manager has in memory. The permission callback counts the rules in the same
    // way.
    std::vector<LowPowerRule> stored() { return SettingsManager(defaults).settings.get().lowPowerRules; }
    // An application bundle "<name>.app" whose information file holds `info`.
    std::filesystem::path bundle(const std::string& name, const nlohmann::json& info) {
        const auto path = dir / "Applications" / (name + ".app");
        std::filesystem::create_directories(path / "Contents");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path / "Contents" / "Info.json") << info.dump();
        return path;
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    NotificationCenter notifications;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<PermissionNotifier> notifier = std::make_shared<PermissionNotifier>();
    std::shared_ptr<ApplicationChooser> chooser = std::make_shared<ApplicationChooser>();
    std::shared_ptr<RefusingUrls> urls = std::make_shared<RefusingUrls>();
    test::ScriptedAlerts alerts;
    std::vector<std::size_t> permissionAskedWithRules;
    std::shared_ptr<SettingsPanelServices> services = std::make_shared<SettingsPanelServices>();
    // Declared last and so destroyed first, while the settings, the notification center and the
    // alerts it refers to still exist.
    std::unique_ptr<SettingsPanelController> panel;
};

TEST_F(PowerRulesControllerTest, NewRulesStartFromTheirDefaultsAndAskForPermissionAfterSaving) {
    rules().addBatteryRule();
    rules().addHotRule();
    const auto list = stored();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, Kind::batteryThreshold);
    EXPECT_EQ(list[1].kind, Kind::batteryHot);
    // Both kinds carry the same full set of defaults, although a battery rule goes by the
    // percentage and a hot rule by the temperature.
    for (const LowPowerRule& rule : list) {
        EXPECT_TRUE(rule.enabled);
        EXPECT_EQ(rule.thresholdPercent, 30);
        EXPECT_EQ(rule.temperatureThresholdC, 38.0);
        EXPECT_EQ(rule.bundleID, "");
        EXPECT_EQ(rule.lastFiredAt, std::nullopt);
    }
    EXPECT_NE(list[0].id, list[1].id);
    // One rule was stored at the first request and two at the second. Asking before saving would
    // give 0 and 1.
    EXPECT_EQ(permissionAskedWithRules, (std::vector<std::size_t>{1, 2}));
}

// Edits change one field of the rule found by id, keeping what the engine wrote meanwhile.
TEST_F(PowerRulesControllerTest, EditsChangeOneFieldOfTheCurrentRule) {
    rules().addBatteryRule();
    rules().addHotRule();
    rules().addBatteryRule();
    const auto ids = [&] {
        std::vector<UUID> all;
        for (const auto& rule : stored()) all.push_back(rule.id);
        return all;
    }();
    const WallTime fired = clock->now();
    // Stands in for the engine, which records a firing while the page is open. An edit that wrote
    // back an older copy of the rule would erase this time, so it is checked after disabling and
    // again after enabling.
    settings.settings.modify([&](PelmoxSettings& record) { record.lowPowerRules[0].lastFiredAt = fired; });

    rules().setEnabled(ids[0], false);
    rules().setThresholdPercent(ids[0], 45);
    rules().setTemperatureC(ids[1], 41);
    rules().setEnabled(UUID::random(), false);  // no such rule: nothing changes
    auto list = stored();
    EXPECT_FALSE(list[0].enabled);
    EXPECT_EQ(list[0].thresholdPercent, 45);
    EXPECT_EQ(list[0].lastFiredAt, fired);
    EXPECT_EQ(list[1].temperatureThresholdC, 41.0);
    EXPECT_TRUE(list[2].enabled);
    rules().setEnabled(ids[0], true);
    EXPECT_EQ(stored()[0].lastFiredAt, fired);

    // The middle rule goes, so the checks show that its neighbours keep both their identity and
    // their order.
    rules().deleteRule(ids[1]);
    list = stored();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, ids[0]);
    EXPECT_EQ(list[1].id, ids[2]);
}

TEST_F(PowerRulesControllerTest, ApplicationRulesTakeTheBundlesIdentifierAndACleanName) {
    struct Case {
        const char* name;
        nlohmann::json info;
        std::string displayName;
        std::string row;
    };
    const std::string longName(70, 'a');
    // The name comes from CFBundleDisplayName, then CFBundleName, then the folder name without
    // ".app". An empty display name still counts as present: the rule stores "" and the row shows
    // the identifier instead. Control characters are dropped, so a bell, a newline and U+0085
    // vanish and leave "Five!". Long names are cut: 70 letters and an accented one become 64
    // letters.
    for (const Case& c : std::vector<Case>{
             {"Display", {{"CFBundleIdentifier", "com.example.one"}, {"CFBundleDisplayName", "One Display"},
                          {"CFBundleName", "One"}}, "One Display", "One Display"},
             {"Named", {{"CFBundleIdentifier", "com.example.two"}, {"CFBundleName", "Two"}}, "Two", "Two"},
             {"Folder", {{"CFBundleIdentifier", "com.example.three"}}, "Folder", "Folder"},
             {"Empty", {{"CFBundleIdentifier", "com.example.four"}, {"CFBundleDisplayName", ""}}, "",
              "com.example.four"},
             {"Control", {{"CFBundleIdentifier", "com.example.five"}, {"CFBundleName", "Fi\u0007ve\n\u0085!"}}, "Five!",
              "Five!"},
             {"Long", {{"CFBundleIdentifier", "com.example.six"}, {"CFBundleName", longName + "\u00e9"}},
              std::string(64, 'a'), std::string(64, 'a')},
         }) {
        SCOPED_TRACE(c.name);
        settings.settings.modify([](PelmoxSettings& record) { record.lowPowerRules.clear(); });
        chooser->answer = bundle(c.name, c.info);
        rules().addAppRule();
        const auto list = stored();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].kind, Kind::appLaunch);
        EXPECT_EQ(list[0].bundleID, c.info["CFBundleIdentifier"].get<std::string>());
        EXPECT_EQ(list[0].displayName, c.displayName);
        EXPECT_EQ(PowerRulesController::rowName(list[0]), c.row);
    }
    EXPECT_EQ(chooser->requests.back().prompt, "Add Rule");

    // The same application again is a second rule; no bundle, no identifier or a cancel adds none.
    rules().addAppRule();
    EXPECT_EQ(stored().size(), 2u);
    for (const auto& answer : std::vector<std::optional<std::filesystem::path>>{
             std::nullopt, dir / "Applications" / "Missing.app", bundle("NoID", {{"CFBundleName", "No ID"}})}) {
        chooser->answer = answer;
        rules().addAppRule();
    }
    EXPECT_EQ(stored().size(), 2u);
}

// Applications are installed as desktop entries here: the panel offers the folders that hold
// them, and a rule takes the identity the launches of that application are reported by.
TEST_F(PowerRulesControllerTest, ApplicationRulesComeFromDesktopEntries) {
    const auto mine = dir / "home/applications";
    const auto system = dir / "system/applications";
    // Set after the panel was built, which works because the folders are read from the shared
    // services when an application is chosen. The middle folder is never created.
    services->applicationFolders = {mine, dir / "missing/applications", system};
    const auto entry = [&](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file;
    };
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::optional<std::pair<std::string, std::string>> rule;  // identity and name
    };
    // The identity is the path below the applications folder, with "/" turned into "-" and the
    // ending dropped: kde/konsole.desktop gives kde-konsole. The tab in "My\tTool" is removed like
    // other control characters. A link, a file with another ending and a missing file give no
    // rule. Building this list writes the files, so both folders exist before the first choice.
    const std::vector<Case> cases = {
        {"an application", entry(system / "org.example.Render.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Render\nExec=render %F\n"),
         std::pair<std::string, std::string>{"org.example.Render", "Render"}},
        {"in a subfolder", entry(system / "kde/konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\n"),
         std::pair<std::string, std::string>{"kde-konsole", "Konsole"}},
        {"the person's own", entry(mine / "my-tool.desktop", "[Desktop Entry]\nType=Application\nName=My\tTool\n"),
         std::pair<std::string, std::string>{"my-tool", "MyTool"}},
        {"a link", entry(system / "site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n"),
         std::nullopt},
        {"a text file", entry(system / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n"), std::nullopt},
        {"gone", system / "gone.desktop", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.settings.modify([](PelmoxSettings& record) { record.lowPowerRules.clear(); });
        // stored() reads the defaults and a refused case adds nothing, so the emptied list has to
        // be there before the choice is made.
        settings.save();
        chooser->answer = c.file;
        rules().addAppRule();
        const auto list = stored();
        if (!c.rule) {
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(panel->toastText(), "\u201C" + c.file.filename().string() +
                                              "\u201D isn't an application \u2014 choose the .desktop file of an "
                                              "installed application.");
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].kind, Kind::appLaunch);
        EXPECT_EQ(list[0].bundleID, c.rule->first);
        EXPECT_EQ(list[0].displayName, c.rule->second);
    }
    // The panel starts in the first folder that exists and offers every one that does.
    ASSERT_FALSE(chooser->requests.empty());
    EXPECT_EQ(chooser->requests.back().startFolder, mine);
    EXPECT_EQ(chooser->requests.back().places, (std::vector<std::filesystem::path>{mine, system}));
}

TEST_F(PowerRulesControllerTest, TemperaturesFollowTheDisplayUnit) {
    struct Case {
        double celsius;
        const char* shownC;
        const char* shownF;
    };
    // Fahrenheit values are rounded to the nearest degree, not cut: 38 °C is 100.4 and shows 100,
    // 32 °C is 89.6 and shows 90, and 45 °C is exactly 113.
    for (const Case& c : std::vector<Case>{{38, "38°C", "100°F"}, {32, "32°C", "90°F"}, {45, "45°C", "113°F"}}) {
        settings.settings.modify([](PelmoxSettings& record) { record.temperatureUnit = TemperatureUnit::celsius; });
        EXPECT_EQ(rules().temperatureText(c.celsius), c.shownC);
        settings.settings.modify([](PelmoxSettings& record) { record.temperatureUnit = TemperatureUnit::fahrenheit; });
        EXPECT_EQ(rules().temperatureText(c.celsius), c.shownF);
    }
}

// The banner needs a rule; the alert goes by what was known before the tap, rules or not.
TEST_F(PowerRulesControllerTest, DeniedNotificationsShowTheBannerAndTheAlert) {
    notifier->status = NotificationAuthorizationStatus::denied;
    // The first tap has no known status to go by, so it shows no alert but does start a read. The
    // result arrives with the pump, and from then on a tap can warn.
    rules().menuTapped();  // the status was not known yet
    EXPECT_TRUE(alerts.shown.empty());
    mainQueue->pump();
    EXPECT_TRUE(rules().notificationsDenied());
    EXPECT_FALSE(rules().showsBanner()) << "no rule yet";

    // The answer is queued before the tap because the alert is shown and answered inside
    // menuTapped(). Index 0 is "Open Notification Settings"; the opener refuses the address, which
    // leads to the failure toast.
    alerts.answerNext(0);
    rules().menuTapped();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Notifications are disabled");
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Open Notification Settings", "Add Anyway"}));
    EXPECT_EQ(urls->opened, std::vector<std::string>{PowerRulesController::notificationSettingsURL});
    EXPECT_EQ(panel->toastText(), PowerRulesController::notificationSettingsFailure);

    rules().addBatteryRule();
    EXPECT_TRUE(rules().showsBanner());
    // The controller keeps the status it last read. The change shows once
    // refreshNotificationStatus() has asked again and the pump has delivered the answer.
    notifier->status = NotificationAuthorizationStatus::authorized;
    EXPECT_TRUE(rules().showsBanner()) << "until the status is read again";
    rules().refreshNotificationStatus();
    mainQueue->pump();
    EXPECT_FALSE(rules().showsBanner());
}

}  // namespace
}  // namespace pelmox
