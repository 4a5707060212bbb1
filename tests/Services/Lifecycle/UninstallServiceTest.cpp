/*
 * Runs the complete uninstall sequence against a temporary home and checks both the files left
 * behind and the log lines. The fixture installs a program, an autostart entry, settings and data
 * folders; service() wires them into an UninstallService, and uninstall() drives its coroutine on
 * a pumped main queue until it ends. The helper here fails on purpose, so each full run also shows
 * that one failing step does not stop the later ones. Tests that need another program path or
 * assistant remover must set it before calling service(). The remaining tests call single
 * operations directly and need no queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Lifecycle/TestScripts.h"
#include "Services/Lifecycle/UninstallService.h"
#include "Services/MCP/MCPClientConfigRemoval.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands for a helper that cannot be disabled, and counts the attempts so that a test can tell a
// failed call from a skipped one.
class FailingHelper final : public HelperRemoval {
public:
    Task<void> disable() override {
        ++calls;
        throw std::runtime_error("the helper did not answer");
        // Not reached, but its presence makes this function a coroutine. The exception then goes
        // into the task and appears when that is awaited, not at the call itself.
        co_return;
    }
    int calls = 0;
};

// Touches no files: it returns whatever names the test put into changed, which the service then
// reports in its log.
class RecordingAssistants final : public AssistantConfigRemoval {
public:
    std::vector<std::string> removeAllClientConfigs() override {
        ++calls;
        return changed;
    }
    std::vector<std::string> changed;
    int calls = 0;
};

// A temporary home with Pelmox installed in <root>/opt/pelmox/bin and every data folder present.
class UninstallServiceTest : public ::testing::Test {
protected:
    // Builds the state that an uninstall has to undo. Everything is created for real, so a later
    // check that something is gone cannot pass merely because it was never there.
    UninstallServiceTest() {
        test::writeScript(executable, "exit 0");
        autostart = std::make_shared<XdgAutostartEntry>(paths.configHome / "autostart", "com.pelmox.app", executable,
                                                        "Pelmox");
        autostart->registerItem();
        for (const auto& path : UninstallService::dataArtifactPaths(paths, {})) {
            // Writing a file below each path turns the path itself into a folder with contents, so
            // removal has to be recursive.
            test::writeFile(path / "contents", "data");
        }
        defaults.set(SettingsManager::key, nlohmann::json::object());
        defaults.set(SettingsManager::containerBordersMigrationKey, true);
        defaults.set("Pelmox.launchAtLogin.userDisabled", false);
    }

    // Takes the fixture's members as they are at the time of the call; later changes to executable
    // or assistantFiles do not reach a service already made. The settings are passed by address,
    // so the service must not outlive the fixture.
    UninstallService service(UninstallService::Configuration config = {}) {
        LaunchAtLoginManager::Configuration login;
        login.executable = executable;
        login.installRoots = {dir / "opt"};
        // Each callback holds its own reference to the autostart entry, which keeps the entry
        // alive as long as the login manager needs it.
        login.status = [entry = autostart] { return entry->status(); };
        login.registerItem = [entry = autostart] { entry->registerItem(); };
        login.unregisterItem = [entry = autostart] { entry->unregisterItem(); };
        UninstallService::Environment env;
        env.mainQueue = mainQueue;
        env.helper = helper;
        env.loginItem = std::make_shared<LaunchAtLoginManager>(std::move(login), &defaults);
        env.assistants = assistantFiles;
        env.defaults = &defaults;
        env.trash = std::make_shared<FreedesktopTrash>(paths.dataHome, clock);
        env.executable = executable;
        env.installRoots = {dir / "opt"};
        env.paths = paths;
        return UninstallService(std::move(env), std::move(config));
    }

    // Runs the whole sequence on the main queue; the privacy resets run on a thread of their own.
    void uninstall(UninstallService& uninstaller) {
        // The callback sets this flag whether the task ended normally or with an exception, and
        // the exception is not examined. Tests therefore judge a run by its effects and its log. A
        // failed assertion here returns only from this helper, not from the calling test.
        bool finished = false;
        startDetached(uninstaller.uninstall(), [&finished](std::exception_ptr) { finished = true; });
        ASSERT_TRUE(test::eventually(*mainQueue, [&finished] { return finished; }));
    }

    // The order matters: paths and executable are derived from dir, and defaults from paths. dir
    // is also destroyed last, after everything that uses files in it.
    test::TempDir dir;
    Paths paths = Paths::underRoot(dir.path());
    fs::path executable = dir / "opt" / "pelmox" / "bin" / "Pelmox";
    std::shared_ptr<XdgAutostartEntry> autostart;
    UserDefaults defaults{paths.defaultsFile()};
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FailingHelper> helper = std::make_shared<FailingHelper>();
    std::shared_ptr<RecordingAssistants> assistants = std::make_shared<RecordingAssistants>();
    std::shared_ptr<AssistantConfigRemoval> assistantFiles = assistants;
};

// Sends the log to files under the temporary home while it lives.
class FileLogging {
public:
    explicit FileLogging(const fs::path& directory) { LogSystem::configureFile({directory, "pelmox"}); }
    // Turns file logging off again, so that later tests do not write into a folder that is gone.
    ~FileLogging() { LogSystem::configureFile({}); }
    // A copy would switch the logging off when it is destroyed, while the original is still in
    // use.
    FileLogging(const FileLogging&) = delete;
    FileLogging& operator=(const FileLogging&) = delete;
};

TEST_F(UninstallServiceTest, EveryStepRunsAfterTheHelperFailsToDisable) {
    assistants->changed = {"Claude Desktop", "Cursor"};
    auto uninstaller = service();
    LogCapture capture;
    uninstall(uninstaller);

    EXPECT_EQ(helper->calls, 1);
    EXPECT_EQ(capture.count(LogLevel::error, "uninstall: helper disable failed (continuing): the helper did not answer"),
              1u);
    EXPECT_FALSE(fs::exists(autostart->file()));
    EXPECT_EQ(assistants->calls, 1);
    EXPECT_EQ(capture.count(LogLevel::notice, "uninstall: removed Pelmox from MCP clients: Claude Desktop, Cursor"), 1u);
    // The default configuration names no reset command, so both identifiers, the app's and the
    // helper's, are reported as skipped.
    EXPECT_EQ(capture.count(LogLevel::notice, "uninstall: privacy reset skipped"), 2u);
    EXPECT_FALSE(defaults.value(SettingsManager::key));
    EXPECT_FALSE(defaults.value(SettingsManager::containerBordersMigrationKey));
    EXPECT_FALSE(defaults.value("Pelmox.launchAtLogin.userDisabled"));
    // The whole install folder moves, not just the program, and keeps its inner layout in the
    // trash.
    EXPECT_FALSE(fs::exists(dir / "opt" / "pelmox"));
    EXPECT_TRUE(fs::exists(paths.dataHome / "Trash" / "files" / "pelmox" / "bin" / "Pelmox"));
    EXPECT_EQ(capture.count(LogLevel::notice, "uninstall: app moved to Trash"), 1u);
    for (const auto& path : UninstallService::dataArtifactPaths(paths, {})) {
        // symlink_status looks at the path itself, so a link left behind with a missing target
        // would still be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    const auto entries = capture.entries();
    ASSERT_FALSE(entries.empty());
    // The closing message must be the very last one, which shows that no step was still running or
    // logging after it.
    EXPECT_EQ(entries.back().message, "uninstall: teardown complete — ready to terminate");
}

TEST_F(UninstallServiceTest, TakesOurEntryOutOfTheAssistantsFilesAndKeepsTheirOthers) {
    using Client = MCPClientConfigurator::Client;
    const fs::path bridge = test::writeScript(dir / "opt" / "pelmox" / "bin" / "pelmox-mcp", "exit 0");
    const MCPClientConfigurator configurator(paths.home, bridge);
    const auto fileOf = [&configurator](Client client) { return configurator.configFileURL(client); };
    const std::string claudeCode = R"({"mcpServers":{"other":{"command":"/usr/bin/other"}},"theme":"dark"})";
    const std::string codex = "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"/usr/bin/other\"\n";
    const std::string cursor = R"({"mcpServers":{"other":{"command":"/usr/bin/other"}}})";
    // The files must exist before configure() runs, so that our entry is added next to foreign
    // ones. Cursor gets a file but no entry of ours, as the case that must stay untouched.
    test::writeFile(fileOf(Client::claudeCode), claudeCode);
    test::writeFile(fileOf(Client::codexCLI), codex);
    test::writeFile(fileOf(Client::cursor), cursor);
    configurator.configure(Client::claudeCode);
    configurator.configure(Client::codexCLI);
    assistantFiles = std::make_shared<MCPClientConfigRemoval>(configurator);

    auto uninstaller = service();
    LogCapture capture;
    uninstall(uninstaller);

    EXPECT_EQ(capture.count(LogLevel::notice, "uninstall: removed Pelmox from MCP clients: Claude Code, OpenAI Codex CLI"),
              1u);
    // Compared as parsed JSON because rewriting may change the spacing. A missing file becomes
    // null, which does not equal the original and so fails.
    EXPECT_EQ(nlohmann::json::parse(readWholeFile(fileOf(Client::claudeCode)).value_or("null")),
              nlohmann::json::parse(claudeCode));
    const auto codexAfter = readWholeFile(fileOf(Client::codexCLI)).value_or("");
    EXPECT_NE(codexAfter.find("model = \"o3\""), std::string::npos) << codexAfter;
    EXPECT_NE(codexAfter.find("[mcp_servers.other]\ncommand = \"/usr/bin/other\""), std::string::npos) << codexAfter;
    EXPECT_EQ(codexAfter.find("pelmox"), std::string::npos) << codexAfter;
    // Compared as text: a file without our entry must not even be reformatted.
    EXPECT_EQ(readWholeFile(fileOf(Client::cursor)), cursor);
    EXPECT_FALSE(fs::exists(fileOf(Client::claudeDesktop)));
    // Goes through all clients, so a backup left beside any of their files is found, including
    // those that were never configured.
    for (const Client client : MCPClientConfigurator::allClients) {
        EXPECT_FALSE(fs::exists(fileOf(client).string() + ".pelmox-backup")) << fileOf(client);
    }
}

TEST_F(UninstallServiceTest, NoAssistantFileWithOurEntryIsLoggedAndNothingIsCreated) {
    assistantFiles = std::make_shared<MCPClientConfigRemoval>(MCPClientConfigurator(paths.home, executable));
    auto uninstaller = service();
    LogCapture capture;
    uninstall(uninstaller);
    EXPECT_EQ(capture.count(LogLevel::notice, "uninstall: no MCP client configs to clean"), 1u);
    // The fixture creates nothing in the home folder, so its absence shows that the search for
    // configs made no files or folders there.
    EXPECT_FALSE(fs::exists(paths.home));
    EXPECT_FALSE(fs::exists(paths.dataHome / "Pelmox")) << "the steps after it ran";
}

TEST_F(UninstallServiceTest, TheLastLogLineDoesNotMakeTheLogFolderAgain) {
    const FileLogging fileLogging(paths.logDir());
    Logger("com.pelmox.app", "Test").notice("before uninstalling");
    // Proves that file logging was really on. Without this the check after the uninstall could
    // pass with no log file ever written.
    ASSERT_TRUE(fs::exists(paths.logDir() / "pelmox.log"));
    auto uninstaller = service();
    LogCapture capture;
    uninstall(uninstaller);
    EXPECT_FALSE(fs::exists(paths.stateDir()));
    EXPECT_EQ(capture.count(LogLevel::notice, "uninstall: teardown complete"), 1u) << "still logged elsewhere";
}

TEST_F(UninstallServiceTest, AHangingPrivacyResetIsStoppedAndTheNextOneStillRuns) {
    const fs::path calls = dir / "reset-calls";
    UninstallService::Configuration config;
    // The script records its arguments and then hangs only for com.pelmox.app. exec replaces the
    // shell with sleep, so stopping the started process stops the sleep too and leaves no child
    // behind.
    config.privacyResetCommand = test::writeScript(
        dir / "bin" / "reset", "echo \"$1 $2 $3\" >> '" + calls.string() + "'\n[ \"$3\" = com.pelmox.app ] && exec sleep 30\nexit 0");
    // Far shorter than the 30 seconds of sleep, so the first reset can end only by being stopped.
    config.privacyResetTimeout = 300ms;
    auto uninstaller = service(config);
    LogCapture capture;
    uninstall(uninstaller);
    EXPECT_EQ(readWholeFile(calls), "reset All com.pelmox.app\nreset All com.pelmox.app.helper\n");
    // The word "after" at the end is needed: com.pelmox.app is also the beginning of the helper's
    // identifier, and a shorter text would match both.
    EXPECT_EQ(capture.count(LogLevel::error, "uninstall: privacy reset timed out for com.pelmox.app after"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "timed out for com.pelmox.app.helper"), 0u);
    EXPECT_FALSE(fs::exists(paths.dataHome / "Pelmox")) << "the steps after the resets ran";
}

TEST_F(UninstallServiceTest, RemovesOnlyWhatExistsAndNeverFollowsALink) {
    test::writeFile(dir / "elsewhere" / "precious", "keep");
    // Leaves the cache folder present but empty, so its paths must be missing from the returned
    // list.
    fs::remove_all(paths.cacheHome);
    fs::create_directories(paths.cacheHome);
    fs::remove_all(paths.dataHome / "com.pelmox.app");
    // One link takes the place of a data folder and the next one lies inside another. Following
    // either would delete the file in elsewhere.
    fs::create_directory_symlink(dir / "elsewhere", paths.dataHome / "com.pelmox.app");
    fs::create_directory_symlink(dir / "elsewhere", paths.dataHome / "Pelmox" / "link-inside");

    auto uninstaller = service();
    const auto removed = uninstaller.removeDataArtifacts();
    // Lists what was actually removed, in order. The link counts as removed although its target
    // stays.
    EXPECT_EQ(removed, (std::vector<fs::path>{paths.dataHome / "Pelmox", paths.dataHome / "com.pelmox.app",
                                              paths.configHome / "Pelmox", paths.configHome / "com.pelmox.app.helper",
                                              paths.stateHome / "Pelmox"}));
    EXPECT_EQ(readWholeFile(dir / "elsewhere" / "precious"), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(paths.dataHome / "com.pelmox.app")));
    // A second run finds nothing, so repeating the removal does no harm and reports no paths.
    EXPECT_TRUE(uninstaller.removeDataArtifacts().empty());
}

TEST_F(UninstallServiceTest, AnAppOutsideAnInstalledFolderIsNotTrashedAndTheDataStillGoes) {
    // Must come before service(), which copies the path. The program now lies outside dir/opt, the
    // only install root.
    executable = dir / "build" / "Pelmox";
    test::writeScript(executable, "exit 0");
    auto uninstaller = service();
    LogCapture capture;
    uninstall(uninstaller);
    EXPECT_TRUE(fs::exists(executable));
    EXPECT_EQ(capture.count(LogLevel::error, "uninstall: could not move app to Trash"), 1u);
    EXPECT_FALSE(fs::exists(paths.dataHome / "Pelmox"));
}

TEST_F(UninstallServiceTest, OnlyAPelmoxFolderBelowAnInstallRootGoesToTheTrash) {
    const fs::path roots = dir / "roots";
    struct Case {
        const char* program;
        // nullopt means that no folder may be moved.
        std::optional<const char*> folder;
    };
    // The folder has to be directly below a given root and carry the right name. A version suffix
    // as in Pelmox-1.2 is accepted, but pelmoxtools is another name, and opt/bin is shared by
    // other programs. The last row has the right name below a folder that is not a root.
    const Case cases[] = {
        {"opt/pelmox/bin/Pelmox", "opt/pelmox"},
        {"opt/Pelmox-1.2/Pelmox", "opt/Pelmox-1.2"},
        {"opt/bin/Pelmox", std::nullopt},
        {"opt/pelmoxtools/Pelmox", std::nullopt},
        {"local/bin/Pelmox", std::nullopt},
        {"elsewhere/pelmox/Pelmox", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        test::writeScript(roots / c.program, "exit 0");
        const auto folder = UninstallService::installFolderToTrash(roots / c.program, {roots / "opt", roots / "local"});
        if (c.folder) {
            // The result is a resolved path, so the expected one is resolved as well; otherwise a
            // link somewhere above the temporary folder would make them differ.
            EXPECT_EQ(folder, fs::canonical(roots / *c.folder));
        } else {
            EXPECT_EQ(folder, std::nullopt);
        }
    }
}

TEST(UninstallServicePaths, EveryDataPathLiesInTheUsersOwnFolders) {
    const Paths paths = Paths::underRoot("/r");
    for (const auto& path : UninstallService::dataArtifactPaths(paths, {})) {
        SCOPED_TRACE(path.string());
        // Comparing the parent demands a direct child of one of the four folders, so neither such
        // a folder itself nor anything outside them can be on the list.
        const bool inside = path.parent_path() == paths.dataHome || path.parent_path() == paths.cacheHome ||
                            path.parent_path() == paths.configHome || path.parent_path() == paths.stateHome;
        EXPECT_TRUE(inside);
        // The trash lies in the data folder as well. Listing it would delete the app that was just
        // moved there, along with the user's other trashed items.
        EXPECT_NE(path.filename(), "Trash");
    }
}

}  // namespace
}  // namespace pelmox
