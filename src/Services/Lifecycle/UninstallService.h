#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class LaunchAtLoginManager;
class Trash;
class UserDefaults;

// What uninstalling needs of the helper manager: charging handed back and the helper daemon
// unregistered. Main thread.
class HelperRemoval {
public:
    virtual ~HelperRemoval() = default;
    virtual Task<void> disable() = 0;
};

// What uninstalling needs of the assistant configuration writer: Pelmox's server entry taken
// out of every assistant's configuration file. Returns the display names of the assistants
// whose file changed. Main thread.
class AssistantConfigRemoval {
public:
    virtual ~AssistantConfigRemoval() = default;
    virtual std::vector<std::string> removeAllClientConfigs() = 0;
};

// Removes the whole system from this user's account in one pass, at the person's request: hands
// charging back and unregisters the helper, drops the launch-at-login entry, takes the server
// entry out of the assistants' configuration files, resets the privacy grants (when a reset
// command is configured), deletes the preferences, moves the installed application folder to
// the Trash and deletes the data folders. It never stops half-way: a failed step is logged and
// the next one runs. The caller quits the application when uninstall() ends.
//
// Main thread: uninstall() runs there, suspending while the helper is disabled and while the
// privacy resets run on a thread of their own. Removes only paths built from constants under the
// user's own XDG folders, removes links themselves and never what they point to, and moves to
// the Trash only a Pelmox folder that holds the running program below an install root.
class UninstallService {
public:
    struct Configuration {
        std::string appBundleID = "com.pelmox.app";
        std::string helperBundleID = "com.pelmox.app.helper";
        // Resets a program's privacy grants: run as `<command> reset All <bundle id>`. Absent on
        // this system: the step is logged and skipped.
        std::optional<std::filesystem::path> privacyResetCommand;
        Duration privacyResetTimeout = std::chrono::seconds(10);
    };

    struct Environment {
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<HelperRemoval> helper;              // none: nothing to disable
        std::shared_ptr<LaunchAtLoginManager> loginItem;    // required
        std::shared_ptr<AssistantConfigRemoval> assistants; // none: no assistant files written
        UserDefaults* defaults = nullptr;                   // required
        std::shared_ptr<Trash> trash;                       // required
        std::filesystem::path executable;                   // the running program
        std::vector<std::filesystem::path> installRoots;
        Paths paths;
    };

    explicit UninstallService(Environment environment);
    UninstallService(Environment environment, Configuration configuration);

    // The whole sequence; never throws.
    Task<void> uninstall();

    // Pelmox's preferences and data are gone: from the moment the preferences were deleted, for
    // the rest of the process. Whatever keeps state (a window's frame) writes nothing then, or
    // it would make the files again while the application quits.
    bool hasRemovedEverything() const { return removed_; }

    // The data folders, in the order they are removed; all directly in the user's XDG folders.
    static std::vector<std::filesystem::path> dataArtifactPaths(const Paths& paths, const Configuration& config);
    // Removes those that exist; returns the removed ones.
    std::vector<std::filesystem::path> removeDataArtifacts() const;

    // The installed application folder holding `executable`: its folder, or the folder above a
    // "bin" folder; only when that folder is named for Pelmox and lies below an install root.
    static std::optional<std::filesystem::path> installFolderToTrash(
        const std::filesystem::path& executable, const std::vector<std::filesystem::path>& installRoots);

    // Runs `<command> reset All <bundleID>`, waiting at most `timeout` (then the tool is
    // terminated); its exit status is not examined. Blocks.
    static void runPrivacyReset(const std::filesystem::path& command, const std::string& bundleID, Duration timeout);

private:
    void removeMCPClientConfigs();
    Task<void> resetPrivacyGrants();
    void clearUserDefaults();
    void moveAppToTrash();

    Logger log_{"com.pelmox.app", "Uninstall"};
    Environment env_;
    Configuration config_;
    bool removed_ = false;
};

}  // namespace pelmox
