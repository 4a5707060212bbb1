/*
 * Checks LaunchAtLoginManager in two ways: with a fake login item that counts calls, and with a
 * real XdgAutostartEntry writing into a temporary folder. The first tests cover where a program
 * counts as installed and when the manager may change the login item at all. The later ones cover
 * the choice and settings kept in UserDefaults, the text of the autostart entry, and its launch by
 * the desktop. The manager reaches the login item through the callbacks in its Configuration,
 * which is what lets both kinds be plugged in.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Lifecycle/TestScripts.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's path is resolved through links and ".." first and then compared with the roots
// folder by folder. Most of the paths in the table do not exist on disk, so the check must also
// work for those.
TEST(InstalledLocation, ProgramsBelowAnInstallRootAreInstalled) {
    test::TempDir dir;
    const fs::path usr = dir / "usr";
    const fs::path opt = dir / "opt";
    const fs::path home = dir / "home";
    const std::vector<fs::path> roots{usr, opt, home / ".local"};
    fs::create_directories(opt / "Pelmox" / "bin");
    fs::create_directories(home / "Downloads");
    fs::create_directories(dir / "links");
    test::writeFile(opt / "Pelmox" / "bin" / "Pelmox", "program");
    fs::create_symlink(opt / "Pelmox" / "bin" / "Pelmox", home / "Downloads" / "Pelmox-link");
    // The opposite direction of the link above: it lies inside a root but leads to the downloads.
    fs::create_symlink(home / "Downloads", opt / "downloads-link");
    fs::create_symlink(opt, dir / "links" / "opt");

    struct Case {
        const char* name;
        fs::path executable;
        bool installed;
    };
    const Case cases[] = {
        {"package install", usr / "bin" / "Pelmox", true},
        {"vendor folder", opt / "Pelmox" / "bin" / "Pelmox", true},
        {"user install", home / ".local" / "bin" / "Pelmox", true},
        {"reached through a link to an installed copy", home / "Downloads" / "Pelmox-link", true},
        {"installed folder reached through a linked folder", dir / "links" / "opt" / "Pelmox" / "bin" / "Pelmox", true},
        {"downloads", home / "Downloads" / "Pelmox", false},
        {"mounted disk", dir / "media" / "disk" / "Pelmox", false},
        {"build folder", home / "src" / "pelmox" / "build" / "src" / "App" / "Pelmox", false},
        {"a root itself", usr, false},
        {"a name that only starts like a root", dir / "usrlocal" / "bin" / "Pelmox", false},
        {"dot-dot out of a root", usr / ".." / "home" / "Downloads" / "Pelmox", false},
        {"a link inside a root that leads out", opt / "downloads-link" / "Pelmox", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchAtLoginManager::isInstalledAppLocation(c.executable, roots), c.installed) << c.name;
    }
    // With "/" accepted as a root, a program anywhere on the disk would count as installed.
    EXPECT_FALSE(LaunchAtLoginManager::isInstalledAppLocation(usr / "bin" / "Pelmox", {"/"}))
        << "the file system root is no install root";
}

// A login item whose status the test sets and whose calls it counts.
struct FakeLoginItem {
    // The fake does not change this by itself: after a registration the test has to set `enabled`
    // where the next step depends on it.
    LoginItemStatus status = LoginItemStatus::notRegistered;
    int registrations = 0;
    int unregistrations = 0;
    // When set, both calls throw this text, after counting the attempt.
    std::optional<std::string> failure;

    // The callbacks capture `this`, so the item must outlive the manager and must not be moved;
    // the tests declare it first. They read the fields at call time, so later changes to `status`
    // or `failure` take effect at once.
    LaunchAtLoginManager::Configuration configuration(fs::path executable, bool testHost = false) {
        LaunchAtLoginManager::Configuration config;
        config.executable = std::move(executable);
        // Fixed at /usr, so /usr/bin/Pelmox counts as installed and a path below /home does not.
        config.installRoots = {"/usr"};
        config.isTestHost = testHost;
        config.status = [this] { return status; };
        config.registerItem = [this] {
            ++registrations;
            if (failure) throw std::runtime_error(*failure);
        };
        config.unregisterItem = [this] {
            ++unregistrations;
            if (failure) throw std::runtime_error(*failure);
        };
        return config;
    }
};

TEST(LaunchAtLoginManager, CallsTheSystemOnlyWhenTheStateMustChange) {
    struct Case {
        const char* name;
        LoginItemStatus status;
        bool enable;
        int registrations;
        int unregistrations;
    };
    // Enabling calls the system for every status but `enabled`; disabling does so only for
    // `enabled` and `requiresApproval`, since the other two have nothing to remove.
    const Case cases[] = {
        {"enable when enabled", LoginItemStatus::enabled, true, 0, 0},
        {"enable when not registered", LoginItemStatus::notRegistered, true, 1, 0},
        {"enable when awaiting approval", LoginItemStatus::requiresApproval, true, 1, 0},
        {"enable when not found", LoginItemStatus::notFound, true, 1, 0},
        {"disable when not registered", LoginItemStatus::notRegistered, false, 0, 0},
        {"disable when not found", LoginItemStatus::notFound, false, 0, 0},
        {"disable when enabled", LoginItemStatus::enabled, false, 0, 1},
        {"disable when awaiting approval", LoginItemStatus::requiresApproval, false, 0, 1},
    };
    for (const auto& c : cases) {
        // A new item for each case keeps the counters from adding up across the table.
        FakeLoginItem item;
        item.status = c.status;
        LaunchAtLoginManager manager(item.configuration("/usr/bin/Pelmox"), nullptr);
        // An empty result means that there was no problem, whether or not a call was needed.
        EXPECT_EQ(manager.setEnabled(c.enable), std::nullopt) << c.name;
        EXPECT_EQ(item.registrations, c.registrations) << c.name;
        EXPECT_EQ(item.unregistrations, c.unregistrations) << c.name;
    }
}

TEST(LaunchAtLoginManager, RefusesUnderTestsAndEnablingFromAnUninstalledCopy) {
    FakeLoginItem testHost;
    // The path is an installed one, so the refusal comes from the test host flag alone.
    LaunchAtLoginManager underTests(testHost.configuration("/usr/bin/Pelmox", true), nullptr);
    EXPECT_EQ(underTests.setEnabled(true), "Launch at login is unavailable while running tests.");
    // Without this, disabling would need no call anyway and the zero count below would prove
    // nothing.
    testHost.status = LoginItemStatus::enabled;
    EXPECT_EQ(underTests.setEnabled(false), "Launch at login is unavailable while running tests.");
    EXPECT_EQ(testHost.registrations + testHost.unregistrations, 0);

    FakeLoginItem downloaded;
    LaunchAtLoginManager uninstalled(downloaded.configuration("/home/someone/Downloads/Pelmox"), nullptr);
    EXPECT_EQ(uninstalled.setEnabled(true), LaunchAtLoginManager::notInstalledMessage);
    EXPECT_EQ(downloaded.registrations, 0);
    // An item that is registered already, so that disabling has something to do.
    downloaded.status = LoginItemStatus::enabled;
    EXPECT_EQ(uninstalled.setEnabled(false), std::nullopt) << "disabling from any copy proceeds";
    EXPECT_EQ(downloaded.unregistrations, 1);
}

TEST(LaunchAtLoginManager, ReturnsTheSystemsErrorAndLogsIt) {
    LogCapture logs;
    FakeLoginItem item;
    // The exception text is returned unchanged for display; the log line puts the attempted call
    // in front of it.
    item.failure = "The autostart folder is read-only.";
    LaunchAtLoginManager manager(item.configuration("/usr/bin/Pelmox"), nullptr);
    EXPECT_EQ(manager.setEnabled(true), "The autostart folder is read-only.");
    EXPECT_EQ(logs.count(LogLevel::error, "setEnabled(true) failed: The autostart folder is read-only."), 1u);
}

TEST(LaunchAtLoginManager, LaunchRegistrationRespectsThePersonsChoice) {
    test::TempDir dir;
    UserDefaults defaults(dir / "defaults.json");
    FakeLoginItem item;
    LaunchAtLoginManager manager(item.configuration("/usr/bin/Pelmox"), &defaults);

    // The choice is stored in UserDefaults under the key read below, and the launch registration
    // consults it before it calls the system.
    manager.setUserDisabled(true);
    manager.registerAtLaunchUnlessUserDisabled();
    EXPECT_EQ(item.registrations, 0);
    EXPECT_EQ(defaults.boolean("Pelmox.launchAtLogin.userDisabled"), true);

    manager.setUserDisabled(false);
    manager.registerAtLaunchUnlessUserDisabled();
    EXPECT_EQ(item.registrations, 1);
    // The fake stays unregistered after the call above, so the test reports it as enabled; the
    // third launch then needs no call.
    item.status = LoginItemStatus::enabled;
    manager.registerAtLaunchUnlessUserDisabled();
    EXPECT_EQ(item.registrations, 1);
}

// Registered at launch, the settings say so at once; a refusal or a registration that was not
// needed leaves them as they were.
TEST(LaunchAtLoginManager, ARegistrationAtLaunchIsSetInTheSettingsAndSaved) {
    // `registered` is the expected return value and also the expected setting, both in memory and
    // in the file.
    struct Case {
        const char* name;
        LoginItemStatus status;
        std::optional<std::string> failure;
        bool userDisabled;
        bool registered;
    };
    const Case cases[] = {
        {"registered now", LoginItemStatus::notRegistered, std::nullopt, false, true},
        {"refused by the system", LoginItemStatus::notRegistered, "The autostart folder is read-only.", false, false},
        {"switched off by the person", LoginItemStatus::notRegistered, std::nullopt, true, false},
        {"already enabled", LoginItemStatus::enabled, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        UserDefaults defaults(dir / "defaults.json");
        SettingsManager settings(defaults);
        FakeLoginItem item;
        item.status = c.status;
        if (c.failure) item.failure = *c.failure;
        LaunchAtLoginManager manager(item.configuration("/usr/bin/Pelmox"), &defaults);
        manager.setUserDisabled(c.userDisabled);

        // True only when this very call registered the item; "already enabled" therefore gives
        // false and leaves the setting at its initial false.
        EXPECT_EQ(manager.registerAtLaunchUnlessUserDisabled(&settings), c.registered);
        EXPECT_EQ(settings.settings.get().launchAtLogin, c.registered);
        // A second UserDefaults reads the file while the first is still alive, so the value must
        // have been written by the call and not on destruction.
        UserDefaults reread(dir / "defaults.json");
        EXPECT_EQ(SettingsManager(reread).settings.get().launchAtLogin, c.registered) << "saved";
    }
}

// Connects the manager to a real autostart entry below a temporary folder, so the tests can
// compare the manager's answers with the file on disk.
class AutostartEntryTest : public ::testing::Test {
protected:
    LaunchAtLoginManager manager(const fs::path& executable) {
        // The three callbacks share ownership of the entry, which keeps it alive inside the
        // returned manager after this method ends.
        auto entry = std::make_shared<XdgAutostartEntry>(autostart, "com.pelmox.app", executable, "Pelmox");
        LaunchAtLoginManager::Configuration config;
        config.executable = executable;
        // The temporary folder is the install root, so a program below it may be enabled.
        config.installRoots = {dir.path()};
        config.status = [entry] { return entry->status(); };
        config.registerItem = [entry] { entry->registerItem(); };
        config.unregisterItem = [entry] { entry->unregisterItem(); };
        return LaunchAtLoginManager(std::move(config), nullptr);
    }

    // The placeholder makes a missing file show up as a readable difference in a failed
    // comparison.
    std::string entryText() const { return readWholeFile(file).value_or("<missing>"); }

    // The order matters: members are initialised as declared, and `autostart` is built from `dir`,
    // `file` from `autostart`.
    test::TempDir dir;
    fs::path autostart = dir / "config" / "autostart";
    fs::path file = autostart / "com.pelmox.app.desktop";
};

TEST_F(AutostartEntryTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    auto login = manager(dir / "opt" / "Pelmox" / "Pelmox");
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    const std::string text = entryText();
    EXPECT_EQ(XdgAutostartEntry::desktopEntryValue(text, "Type"), "Application");
    EXPECT_EQ(XdgAutostartEntry::desktopEntryValue(text, "Name"), "Pelmox");
    // The value is returned as it stands in the file, with the quotes around the path.
    EXPECT_EQ(XdgAutostartEntry::desktopEntryValue(text, "Exec"), "\"" + (dir / "opt/Pelmox/Pelmox").string() + "\"");
    // Mode 0644: the owner may write, everyone may read.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    EXPECT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
    // Disabling again is no error: with the file gone the status is `notRegistered`, and no
    // removal is tried.
    EXPECT_EQ(login.setEnabled(false), std::nullopt);
}

TEST_F(AutostartEntryTest, NothingIsWrittenWhenTheEntryIsAlreadyEnabled) {
    auto login = manager(dir / "opt" / "Pelmox" / "Pelmox");
    // The name and the command differ from what the manager would write. The entry still counts as
    // enabled, so a person's own version is kept.
    const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n";
    test::writeFile(file, own);
    EXPECT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_EQ(entryText(), own);
}

TEST_F(AutostartEntryTest, HiddenEntryCountsAsNotRegistered) {
    auto login = manager(dir / "opt" / "Pelmox" / "Pelmox");
    // A leading comment and spaces around the equals sign must not hide the key from the parser.
    test::writeFile(file, "# hidden by the desktop\n[Desktop Entry]\nType=Application\nHidden = true\nExec=/bin/true\n");
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_TRUE(fs::exists(file)) << "a disabled entry is not touched";
    // The entry counts as not registered, so enabling registers it again and ends the hidden
    // state.
    EXPECT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);

    test::writeFile(file, "[Other Group]\nHidden=true\n[Desktop Entry]\nHidden=false\n");
    EXPECT_EQ(login.status(), LoginItemStatus::enabled) << "only the entry's own group counts";
}

TEST_F(AutostartEntryTest, RegisteringFailsWithAReasonWhenTheFolderCannotBeMade) {
    // A plain file at this path makes it impossible to create config/autostart below it.
    test::writeFile(dir / "config", "a file where the folder should be");
    auto login = manager(dir / "opt" / "Pelmox" / "Pelmox");
    const auto problem = login.setEnabled(true);
    ASSERT_TRUE(problem.has_value());
    // The reason reaches the caller as text and names the place that failed.
    EXPECT_NE(problem->find("autostart"), std::string::npos) << *problem;
}

// Two escapings are applied in turn. Inside the quotes a dollar sign, backslash, quote or backtick
// gets a backslash; the desktop file's string rules then double every backslash. So $ ends as \\$
// and one backslash as four. A percent sign is doubled because it would start a field code, and a
// line break needs only the string escape \n.
TEST(AutostartExec, QuotesEveryReservedCharacter) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/Pelmox", R"("/usr/bin/Pelmox")"},
        {"/opt/My Apps/Pelmox", R"("/opt/My Apps/Pelmox")"},
        {"/opt/a$b/Pelmox", R"("/opt/a\\$b/Pelmox")"},
        {"/opt/a\\b/Pelmox", R"("/opt/a\\\\b/Pelmox")"},
        {"/opt/a\"b`c/Pelmox", R"("/opt/a\\"b\\`c/Pelmox")"},
        {"/opt/100%/Pelmox", R"("/opt/100%%/Pelmox")"},
        {"/opt/a\nb/Pelmox", R"("/opt/a\nb/Pelmox")"},
    };
    for (const auto& c : cases) EXPECT_EQ(XdgAutostartEntry::execArgument(c.path), c.exec) << c.path;
}

// The desktop's own launcher reads the entry back: GLib's "gio launch" starts the program the
// Exec line names, however its path is spelt.
TEST_F(AutostartEntryTest, TheDesktopsLauncherStartsTheProgramTheEntryNames) {
    const fs::path gio = "/usr/bin/gio";
    // The skip also leaves the test here, so the rest may rely on gio.
    if (::access(gio.c_str(), X_OK) != 0) GTEST_SKIP() << "no gio on this machine";
    const fs::path marker = dir / "marker";
    // The folder name holds a space and the characters $, \, " and `, which the Exec line must
    // carry through. The script writes its own path, $0, to a side file and renames it, so the
    // marker appears only once it is complete.
    const fs::path program = test::writeScript(dir / "opt" / "My Apps $HOME \\ \"quoted\" `tick`" / "Pelmox",
                                               "printf '%s' \"$0\" > '" + marker.string() + ".part' && mv '" +
                                                   marker.string() + ".part' '" + marker.string() + "'");
    auto login = manager(program);
    ASSERT_EQ(login.setEnabled(true), std::nullopt);

    test::ChildProcess launcher(gio.string(), {"launch", file.string()});
    ASSERT_EQ(launcher.waitForExit(10s), 0);
    // The launcher may exit before the program has written its marker, so the test polls for it.
    EXPECT_TRUE(test::eventually([&] { return fs::exists(marker); })) << "the entry ran nothing";
    // The path the program was started with must equal the original, which shows that the escaping
    // was undone exactly.
    EXPECT_EQ(readWholeFile(marker), program.string());
}

}  // namespace
}  // namespace pelmox
