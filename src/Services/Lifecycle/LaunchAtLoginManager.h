#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Logging/Logger.h"
#include "Platform/Desktop/XdgAutostart.h"
#include "Services/Lifecycle/LoginItemControl.h"

namespace pelmox {

class SettingsManager;
struct Paths;
class UserDefaults;

// Registers and unregisters the application as the user's login item, refuses to from a copy
// that is not installed or while running under the test runner, and turns every failure into a
// short text for the calling view. Also holds the rule that decides whether a program lies in an
// installed location. It is also the login item that enabling battery control turns on. Holds
// no mutable state: each call asks the login item synchronously on the caller's thread (the
// main thread in the application).
class LaunchAtLoginManager final : public LoginItemControl {
public:
    struct Configuration {
        std::filesystem::path executable;                 // the running program
        std::vector<std::filesystem::path> installRoots;  // where installed programs live
        bool isTestHost = false;
        std::function<LoginItemStatus()> status;
        // Both throw std::exception with a description when the system refuses.
        std::function<void()> registerItem;
        std::function<void()> unregisterItem;
    };

    // The person switched launch at login off themselves; the application then leaves it off.
    static constexpr std::string_view userDisabledKey = "Pelmox.launchAtLogin.userDisabled";
    static constexpr const char* applicationID = "com.pelmox.app";
    static constexpr const char* testHostMessage = "Launch at login is unavailable while running tests.";
    static constexpr const char* notInstalledMessage =
        "Install Pelmox (make install) and start the installed copy to have it start at login: this copy runs "
        "from where it was built.";

    // The running program (/proc/self/exe) as the XDG autostart entry in
    // `paths.configHome`/autostart, with defaultInstallRoots(paths.home).
    static Configuration forCurrentProcess(const Paths& paths);

    // "/usr", "/opt" and `home`/.local: where packages and the user's own installs put programs.
    static std::vector<std::filesystem::path> defaultInstallRoots(const std::filesystem::path& home);

    // A program is installed when its path, symbolic links resolved, lies below one of the
    // roots (each resolved the same way). Touches the file system only to resolve links.
    static bool isInstalledAppLocation(const std::filesystem::path& executable,
                                       const std::vector<std::filesystem::path>& installRoots);

    // `defaults` (for userDisabled) must outlive the manager; may be null.
    LaunchAtLoginManager(Configuration configuration, UserDefaults* defaults);

    // No value on success or when nothing had to change, else the text to show.
    std::optional<std::string> setEnabled(bool enabled) override;
    LoginItemStatus status() const { return config_.status(); }
    bool isEnabled() const override { return status() == LoginItemStatus::enabled; }

    bool userDisabled() const override;
    std::optional<std::string> unavailableReason() const override;
    void setUserDisabled(bool disabled) override;

    // At launch: registers the login item unless under the test runner, the person switched it
    // off, or it is already enabled. Returns whether it registered it now; then the settings'
    // `launchAtLogin` (when `settings` is given) is set and saved, so the record says what the
    // system does. A refusal is logged and leaves the settings alone.
    bool registerAtLaunchUnlessUserDisabled(SettingsManager* settings = nullptr);

private:
    Logger log_{"com.pelmox.app", "LaunchAtLogin"};
    Configuration config_;
    UserDefaults* defaults_;
};

}  // namespace pelmox
