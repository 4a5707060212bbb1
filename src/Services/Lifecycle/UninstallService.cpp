#include "Services/Lifecycle/UninstallService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "Models/TextCase.h"
#include "Models/TextTrimming.h"
#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/System/CommandRunner.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

const Logger& uninstallLog() {
    static const Logger& log = Logger::lasting("com.pelmox.app", "Uninstall");
    return log;
}

// A folder the data paths may be built under: absolute, not the file system's root, and owned
// by this user.
bool isUsersOwnFolder(const fs::path& folder) {
    if (!folder.is_absolute() || folder.lexically_normal() == folder.root_path()) return false;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// "Pelmox", "pelmox", "Pelmox-0.1", "pelmox.app" — not "pelmoxfoo".
bool isNamedForPelmox(const std::string& name) {
    constexpr std::string_view word = "pelmox";
    if (name.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (asciiLower(name[i]) != word[i]) return false;
    }
    if (name.size() == word.size()) return true;
    const char next = asciiLower(name[word.size()]);
    return !((next >= 'a' && next <= 'z') || (next >= '0' && next <= '9'));
}

}  // namespace

UninstallService::UninstallService(Environment environment, Configuration configuration)
    : env_(std::move(environment)), config_(std::move(configuration)) {}

UninstallService::UninstallService(Environment environment) : UninstallService(std::move(environment), {}) {}

Task<void> UninstallService::uninstall() {
    log_.notice("uninstall: starting full teardown");
    if (env_.helper) {
        try {
            co_await env_.helper->disable();
        } catch (const std::exception& error) {
            log_.error("uninstall: helper disable failed (continuing): {}", error.what());
        }
    }
    env_.loginItem->setEnabled(false);
    removeMCPClientConfigs();
    co_await resetPrivacyGrants();
    clearUserDefaults();
    moveAppToTrash();
    removeDataArtifacts();
    // The log folder went with the data: the last line goes to the other sinks only, so that
    // writing it does not make the folder again.
    if (!fs::exists(env_.paths.logDir())) LogSystem::configureFile({});
    log_.notice("uninstall: teardown complete — ready to terminate");
}

void UninstallService::removeMCPClientConfigs() {
    const auto changed = env_.assistants ? env_.assistants->removeAllClientConfigs() : std::vector<std::string>{};
    if (changed.empty()) {
        log_.notice("uninstall: no MCP client configs to clean");
    } else {
        log_.notice("uninstall: removed Pelmox from MCP clients: {}", joinedText(changed, ", "));
    }
}

Task<void> UninstallService::resetPrivacyGrants() {
    const std::vector<std::string> bundleIDs{config_.appBundleID, config_.helperBundleID};
    if (!config_.privacyResetCommand) {
        for (const auto& bundleID : bundleIDs) {
            log_.notice("uninstall: privacy reset skipped for {}: no reset command on this system", bundleID);
        }
        co_return;
    }
    auto resets = runOffMainThread<bool>(
        env_.mainQueue, [command = *config_.privacyResetCommand, bundleIDs, timeout = config_.privacyResetTimeout] {
            for (const auto& bundleID : bundleIDs) runPrivacyReset(command, bundleID, timeout);
            return true;
        });
    co_await resets;
}

void UninstallService::runPrivacyReset(const fs::path& command, const std::string& bundleID, Duration timeout) {
    ProcessCommandRunner runner;
    const auto result = runner.run(command, {"reset", "All", bundleID},
                                   std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
    if (!result.started) {
        uninstallLog().error("uninstall: privacy reset failed for {}: {}", bundleID, result.startFailure);
    } else if (result.timedOut) {
        uninstallLog().error("uninstall: privacy reset timed out for {} after {}s — continuing", bundleID,
                          std::chrono::duration<double>(timeout).count());
    }
}

void UninstallService::clearUserDefaults() {
    removed_ = true;
    // One preferences file holds the application's whole domain; the helper keeps none here.
    env_.defaults->removeAll();
    env_.defaults->remove(SettingsManager::key);
    env_.defaults->remove(SettingsManager::containerBordersMigrationKey);
}

std::optional<fs::path> UninstallService::installFolderToTrash(const fs::path& executable,
                                                               const std::vector<fs::path>& installRoots) {
    std::error_code error;
    const fs::path program = fs::canonical(executable, error);
    if (error) return std::nullopt;
    fs::path folder = program.parent_path();
    if (folder.filename() == "bin") folder = folder.parent_path();
    if (!isNamedForPelmox(folder.filename().string())) return std::nullopt;
    if (!LaunchAtLoginManager::isInstalledAppLocation(folder, installRoots)) return std::nullopt;
    return folder;
}

void UninstallService::moveAppToTrash() {
    const auto folder = installFolderToTrash(env_.executable, env_.installRoots);
    if (!folder) {
        log_.error("uninstall: could not move app to Trash: {} is not in an installed Pelmox folder",
                   env_.executable);
        return;
    }
    if (const auto problem = env_.trash->moveToTrash(*folder)) {
        log_.error("uninstall: could not move app to Trash: {}", *problem);
    } else {
        log_.notice("uninstall: app moved to Trash");
    }
}

// Every folder Pelmox keeps data in, in the order they go: the data folders, the caches, the
// preferences and the saved state (logs, crash reports, diagnostic reports). Nothing here holds
// a sandbox container, URL-loading storage, web data or cookies.
std::vector<fs::path> UninstallService::dataArtifactPaths(const Paths& paths, const Configuration& config) {
    return {
        paths.dataHome / "Pelmox",                  // history database, MCP endpoint and token
        paths.dataHome / config.appBundleID,        // data folder named by the bundle identifier
        paths.cacheHome / config.appBundleID,       // the application's caches
        paths.cacheHome / config.helperBundleID,    // the helper's caches
        paths.configHome / "Pelmox",                // the application's preferences
        paths.configHome / config.helperBundleID,   // the helper's preferences
        paths.stateHome / "Pelmox",                 // saved state: logs, crash reports, diagnostics
    };
}

std::vector<fs::path> UninstallService::removeDataArtifacts() const {
    std::vector<fs::path> removed;
    for (const auto& path : dataArtifactPaths(env_.paths, config_)) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error))) continue;
        if (!isUsersOwnFolder(path.parent_path())) {
            log_.error("uninstall: could not remove {}: {} is not the user's own folder", path, path.parent_path());
            continue;
        }
        // remove_all removes a link itself and never follows links inside a folder.
        fs::remove_all(path, error);
        if (error) {
            log_.error("uninstall: could not remove {}: {}", path, error.message());
            continue;
        }
        removed.push_back(path);
    }
    return removed;
}

}  // namespace pelmox
