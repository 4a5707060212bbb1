#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Desktop/Alerts.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Settings/SettingsSectionPlan.h"
#include "ViewModels/Shared/TransientMessage.h"
#include "ViewModels/TopOffRules/RuleSheetEnvironment.h"
#include "ViewModels/TopOffRules/TopOffRuleList.h"

namespace pelmox {

class DevMode;
class DiagnosticsReportController;
class HistoryExportController;
class MCPSettingsController;
class NotificationCenter;
class PowerRulesController;
class LiveSettings;

// The settings panel without Qt: the settings record as the panel's controls edit it, the list
// of sections, scrolling on request, the toast, and the work behind the rows of the Display,
// General, Software Update, Battery Charging, Insights, Data and Advanced sections; Power Rules,
// Data & History and the diagnostics row have controllers of their own, made with this one. The widgets call these only
// for a person's own changes: a value the panel writes back (a failed launch at login, a resync
// with the system) changes the record without running any row's follow-up.
//
// Made each time the panel opens, so every piece of view state starts afresh. Main thread only;
// the environment's objects outlive it.
class SettingsPanelController {
public:
    struct Environment {
        LiveSettings& settings;
        DevMode* devMode;  // null: developer mode counts as off
        NotificationCenter& notifications;
        std::shared_ptr<const SettingsPanelServices> services;  // never null
        std::shared_ptr<MainQueue> mainQueue;                    // never null
    };

    static constexpr Duration toastLifetime = std::chrono::seconds(4);
    static constexpr Duration scrollDelay = std::chrono::milliseconds(50);
    static constexpr const char* batterySettingsFailure =
        "Couldn't open Settings \u2014 search for Battery in System Settings.";
    static constexpr const char* calendarSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars";
    static constexpr const char* calendarSettingsFailure =
        "Couldn't open Settings \u2014 search for Calendars in System Settings.";

    // `close` hides the panel (the host's flag goes false).
    SettingsPanelController(Environment environment, std::optional<std::string> initialScrollTarget,
                            std::function<void()> close);
    ~SettingsPanelController();
    SettingsPanelController(const SettingsPanelController&) = delete;
    SettingsPanelController& operator=(const SettingsPanelController&) = delete;

    // Something the panel shows changed: the record, developer mode, the updater's state, the
    // launch-at-login error, the calendar permission or the toast.
    Signal<> changed;
    // Bring the entry with this view id to the top (it may name no shown entry).
    Signal<std::string> scrollRequested;

    // The panel came on screen: resyncs launch at login with the system, reads the calendar
    // permission, schedules the initial scroll and starts following "PelmoxOpenSettings".
    void appear();
    // The panel left the screen: stops following scroll requests.
    void disappear();
    void close();
    const std::optional<std::string>& initialScrollTarget() const { return initialScrollTarget_; }

    // --- Frame ---
    PelmoxSettings settings() const;
    // The stored smart top-off rules as the rule editor edits them (each write saves at once),
    // and what its entry sheets need.
    TopOffRuleList topOffRules() const;
    RuleSheetEnvironment ruleSheetEnvironment() const;
    // A row's own write: the record is published at once and written behind.
    void update(const std::function<void(PelmoxSettings&)>& change);
    // The same write for work that may end after the panel closed: needs only the settings
    // manager and the writer, which outlive the panel.
    std::function<void(const std::function<void(PelmoxSettings&)>&)> detachedUpdate() const;
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    const std::shared_ptr<MainQueue>& mainQueue() const { return env_.mainQueue; }
    std::vector<SettingsSectionEntry> plan() const;
    std::string versionText() const { return appVersionDisplay(services().info); }
    const std::optional<std::string>& toastText() const { return toast_.text(); }
    void showTransientToast(std::string message) { toast_.show(std::move(message)); }

    // --- Display ---
    bool developerMode() const;
    // Every mode in developer mode, else wattage only.
    std::vector<MenuBarMode> offeredMenuBarModes() const;
    // The stored mode in developer mode, else wattage whatever is stored.
    MenuBarMode shownMenuBarMode() const;

    // --- General ---
    void setShowInMenuBar(bool shown);
    void setShowInDock(bool shown);
    void setLaunchAtLogin(bool wanted);
    void resyncLaunchAtLoginFromSystem();
    const std::optional<std::string>& launchAtLoginError() const { return launchAtLoginError_; }
    // Closes the panel, then asks for the setup window.
    void launchSetupWizard();

    // --- Software Update ---
    bool updatesConfigured() const;
    bool canCheckForUpdates() const;
    bool autoUpdatesEnabled() const;
    void setAutoUpdatesEnabled(bool enabled);
    void checkForUpdates();

    // --- Battery Charging ---
    void openBatterySettings();

    // --- Insights ---
    void setCalendarPrediction(bool enabled);
    void refreshCalendarAuthorizationStatus();
    bool calendarAccessDenied() const { return calendarAccessDenied_; }
    void openCalendarSettings();

    // --- Power Rules, Data & History, the diagnostics row, MCP Server: their own controllers ---
    PowerRulesController& powerRules() const { return *powerRules_; }
    HistoryExportController& historyExport() const { return *historyExport_; }
    DiagnosticsReportController& diagnostics() const { return *diagnostics_; }
    MCPSettingsController& mcp() const { return *mcp_; }
    const SettingsPanelServices& panelServices() const { return *env_.services; }

    // --- Data ---
    struct DatabaseInfo {
        std::int64_t bytes = 0;
        std::int64_t sampleCount = 0;
    };
    // Read off the main thread when the panel appears; none until then, or while no database is
    // open (one retry a second later).
    const std::optional<DatabaseInfo>& databaseInfo() const { return databaseInfo_; }
    // "12.3 MB · 845 samples".
    static std::string databaseInfoText(const DatabaseInfo& info);
    void loadDatabaseInfo();
    void setRetentionDays(std::int64_t days);
    // Stores the interval and restarts both energy trackers' sampling with it.
    void setProcessSamplingInterval(double seconds);

    // --- Advanced ---
    static constexpr const char* resetTitle = "Reset Settings?";
    static constexpr const char* resetMessage = "All settings will be restored to their defaults. This cannot be undone.";
    static constexpr const char* uninstallTitle = "Uninstall Pelmox?";
    static constexpr const char* uninstallMessage =
        "This turns off battery control and restores your charge settings, disconnects Pelmox from your AI "
        "assistants (such as Claude, Cursor and Codex), permanently deletes all Pelmox data, caches and "
        "permission grants, and moves Pelmox to the Trash. This cannot be undone.";
    static constexpr const char* uninstallCaption =
        "Removes all data, permissions and AI-assistant connections, then moves Pelmox to the Trash.";
    // Asks first; "Reset" restores the defaults.
    void confirmReset();
    // The defaults, published and saved; both energy trackers sample at the default interval.
    void resetToDefaults();
    // Asks first; "Uninstall" removes everything and quits.
    void confirmUninstall();
    // Runs the uninstall, then quits. From then on the panel stays covered.
    void uninstall();
    bool isUninstalling() const { return uninstalling_; }
    // Shows `alert` (its cancel button last); its first button runs `onFirstButton` while the panel
    // lives. Nothing is shown without alerts.
    void confirm(Alert alert, std::function<void()> onFirstButton);
    void setDeveloperMode(bool enabled);
    void quit();

private:
    const SettingsPanelServices& services() const { return *env_.services; }
    Task<void> uninstallThenQuit();
    void runOffMain(std::function<void()> work) const;
    void save();
    void clampVisibilityAfterToggle();
    void scrollLater(std::string viewId);
    void followUpdates();

    Environment env_;
    std::optional<std::string> initialScrollTarget_;
    std::function<void()> close_;
    std::shared_ptr<Clock> clock_;
    TransientMessage toast_;
    std::optional<std::string> launchAtLoginError_;
    bool calendarAccessDenied_ = false;
    std::optional<DatabaseInfo> databaseInfo_;
    bool retriedDatabaseInfo_ = false;
    bool uninstalling_ = false;
    std::unique_ptr<PowerRulesController> powerRules_;
    std::unique_ptr<HistoryExportController> historyExport_;
    std::unique_ptr<DiagnosticsReportController> diagnostics_;
    std::unique_ptr<MCPSettingsController> mcp_;
    Subscription scrollObserver_;
    std::vector<Subscription> observers_;
    // Guards work that comes back later against a closed panel.
    std::shared_ptr<SettingsPanelController*> self_ = std::make_shared<SettingsPanelController*>(this);
};

}  // namespace pelmox
