/*
 * Decides whether the running program may start at login and switches its autostart entry on or
 * off. The configuration carries three callbacks that work on one shared entry, and the manager
 * reaches the system only through them. Switching on first passes the test-runner and
 * install-location checks, while switching off needs only the first of these. Registration at
 * launch goes through the same path and updates the saved settings only after it has succeeded.
 * The person's own choice to keep it off is stored separately in the user defaults.
 */
#include "Services/Lifecycle/LaunchAtLoginManager.h"

#include <cstdlib>
#include <exception>

#include "Platform/Files/Paths.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

// Accepts a path whose last parts do not exist. An error gives an empty path, which the callers
// below treat as not installed.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    if (error) return {};
    return canonical.lexically_normal();
}

bool liesBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
    // A root of "/" would make every absolute path count as installed, so it is refused along with
    // empty and relative roots.
    if (root.empty() || !root.is_absolute() || root == root.root_path()) return false;
    // Compares whole path components, not characters. Against "/opt", "/opt/pelmox/bin/app" gives
    // "pelmox/bin/app" and passes, "/optional/app" gives "../optional/app" and fails, and "/opt"
    // itself gives "." and fails.
    const auto relative = path.lexically_relative(root);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

LaunchAtLoginManager::Configuration LaunchAtLoginManager::forCurrentProcess(const Paths& paths) {
    std::error_code error;
    // With the error code overload a failed read leaves the path empty instead of throwing.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    auto entry = std::make_shared<XdgAutostartEntry>(paths.configHome / "autostart", applicationID, executable,
                                                     "Pelmox");
    Configuration config;
    config.executable = executable;
    config.installRoots = defaultInstallRoots(paths.home);
    config.isTestHost = std::getenv("XCTestConfigurationFilePath") != nullptr;
    // Each callback holds its own shared pointer, so the entry lives as long as any copy of the
    // configuration.
    config.status = [entry] { return entry->status(); };
    config.registerItem = [entry] { entry->registerItem(); };
    config.unregisterItem = [entry] { entry->unregisterItem(); };
    return config;
}

std::vector<std::filesystem::path> LaunchAtLoginManager::defaultInstallRoots(const std::filesystem::path& home) {
    return {"/usr", "/opt", home / ".local"};
}

bool LaunchAtLoginManager::isInstalledAppLocation(const std::filesystem::path& executable,
                                                  const std::vector<std::filesystem::path>& installRoots) {
    const auto path = resolved(executable);
    if (path.empty()) return false;
    for (const auto& root : installRoots) {
        if (liesBelow(path, resolved(root))) return true;
    }
    return false;
}

LaunchAtLoginManager::LaunchAtLoginManager(Configuration configuration, UserDefaults* defaults)
    : config_(std::move(configuration)), defaults_(defaults) {}

std::optional<std::string> LaunchAtLoginManager::unavailableReason() const {
    if (config_.isTestHost) return testHostMessage;
    if (!isInstalledAppLocation(config_.executable, config_.installRoots)) return notInstalledMessage;
    return std::nullopt;
}

std::optional<std::string> LaunchAtLoginManager::setEnabled(bool enabled) {
    if (config_.isTestHost) return testHostMessage;
    if (enabled) {
        // Checked only when enabling, so a copy outside the install roots can still remove an
        // existing entry.
        if (auto why = unavailableReason()) return why;
    }
    const LoginItemStatus current = config_.status();
    try {
        if (enabled) {
            if (current == LoginItemStatus::enabled) return std::nullopt;
            config_.registerItem();
        } else {
            // Both states mean there is nothing to remove, which counts as success.
            if (current == LoginItemStatus::notRegistered || current == LoginItemStatus::notFound) return std::nullopt;
            config_.unregisterItem();
        }
    } catch (const std::exception& error) {
        log_.error("setEnabled({}) failed: {}", enabled, error.what());
        return std::string(error.what());
    }
    return std::nullopt;
}

bool LaunchAtLoginManager::userDisabled() const {
    // Without defaults or a stored value the answer is false, so launch registration is not held
    // back.
    return defaults_ != nullptr && defaults_->boolean(userDisabledKey).value_or(false);
}

void LaunchAtLoginManager::setUserDisabled(bool disabled) {
    if (defaults_ != nullptr) defaults_->set(userDisabledKey, disabled);
}

bool LaunchAtLoginManager::registerAtLaunchUnlessUserDisabled(SettingsManager* settings) {
    // An entry that is already enabled ends here, so true is returned only after setEnabled has
    // gone through, and the settings record is otherwise left untouched.
    if (config_.isTestHost || userDisabled() || isEnabled()) return false;
    if (const auto problem = setEnabled(true)) {
        log_.info("launch at login not registered: {}", *problem);
        return false;
    }
    if (settings != nullptr) {
        settings->settings.modify([](PelmoxSettings& record) { record.launchAtLogin = true; });
        settings->save();
    }
    return true;
}

}  // namespace pelmox
