/*
 * Runs the settings panel on top of the shared live settings: a plain edit goes through `update`,
 * which changes the record and then saves it. The sub-controllers are built here, and their
 * signals join those of the settings, toast, developer mode and updates in one `changed`. `appear`
 * reads again what can move outside the panel and starts listening for scroll requests;
 * `disappear` stops the listening. Permission and database reads use the background executor when
 * there is one and answer through the main queue, holding the panel weakly, so a late answer is
 * dropped.
 */
#include "ViewModels/Settings/SettingsPanelController.h"

#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/MCPClientConfigurator.h"
#include "ViewModels/Settings/MCPSettingsController.h"

#include "Models/ByteCountText.h"
#include "Models/RawValueEnum.h"
#include "Models/Settings/DevMode.h"
#include "Models/Settings/LiveSettings.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Lifecycle/LoginItemControl.h"
#include "Services/Lifecycle/UninstallService.h"
#include "Services/Lifecycle/UpdateController.h"
#include "Services/Settings/SettingsWriteBehind.h"
#include "ViewModels/Settings/DiagnosticsReportController.h"
#include "ViewModels/Settings/HistoryExportController.h"
#include "ViewModels/Settings/PowerRulesController.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

// The panel hands this one clock to its toast, timers and sub-controllers, so a clock given in the
// services drives them together.
std::shared_ptr<Clock> clockOf(const SettingsPanelServices& services) {
    return services.clock ? services.clock : Clock::system();
}

// Restricted counts as denied; any other status, including one where nobody has been asked yet,
// does not.
bool deniedStatus(EventAuthorizationStatus status) {
    return status == EventAuthorizationStatus::denied || status == EventAuthorizationStatus::restricted;
}

constexpr Duration databaseInfoRetryDelay = std::chrono::seconds(1);

// Holds only what outlives the panel: the panel may go while the uninstall runs.
Task<void> uninstallAndQuit(std::shared_ptr<UninstallService> service, std::function<void()> quit) {
    // Both parameters are taken by value, so the coroutine keeps the service and the callback
    // across the wait.
    if (service) {
        Task<void> removal = service->uninstall();
        co_await removal;
    }
    // Comes after the removal has finished; without an uninstall service it follows at once.
    if (quit) quit();
}

}  // namespace

SettingsPanelController::SettingsPanelController(Environment environment,
                                                 std::optional<std::string> initialScrollTarget,
                                                 std::function<void()> close)
    : env_(std::move(environment)),
      initialScrollTarget_(std::move(initialScrollTarget)),
      close_(std::move(close)),
      clock_(clockOf(*env_.services)),
      toast_(clock_, env_.mainQueue, toastLifetime, TransientMessage::Expiry::byText) {
    // Generic, so signals that carry different arguments can share it; the arguments are ignored
    // and views read the new state from the panel.
    const auto notify = [this](const auto&...) { changed.emit(); };
    observers_.push_back(env_.settings.settings.subscribe(notify));
    if (env_.devMode) observers_.push_back(env_.devMode->isEnabled.subscribe(notify));
    observers_.push_back(toast_.changed.connect(notify));
    // The rules controller's constructor only stores the panel reference, so it can be given a
    // panel that is still being built.
    powerRules_ = std::make_unique<PowerRulesController>(*this, env_.mainQueue);
    HistoryExportController::Environment exportEnvironment;
    exportEnvironment.database = services().database;
    exportEnvironment.files = services().files;
    exportEnvironment.background = services().background;
    exportEnvironment.mainQueue = env_.mainQueue;
    exportEnvironment.clock = clock_;
    historyExport_ = std::make_unique<HistoryExportController>(std::move(exportEnvironment));
    diagnostics_ = std::make_unique<DiagnosticsReportController>(env_.services, env_.mainQueue, clock_);
    // The fields are positional and must follow the order of the `Environment` struct. Missing
    // defaults fall back to the standard ones, and an empty bridge path to the bridge beside the
    // executable.
    mcp_ = std::make_unique<MCPSettingsController>(MCPSettingsController::Environment{
        services().defaults ? *services().defaults : UserDefaults::standard(), env_.notifications, env_.mainQueue, clock_, services().pasteboard,
        services().mcpServer,
        services().mcpBridgePath.empty() ? MCPClientConfigurator::bridgeBesideExecutable() : services().mcpBridgePath});
    observers_.push_back(powerRules_->changed.connect(notify));
    observers_.push_back(historyExport_->changed.connect(notify));
    observers_.push_back(diagnostics_->changed.connect(notify));
    observers_.push_back(mcp_->changed.connect(notify));
    followUpdates();
}

// Ends the subscriptions before the members are destroyed, so a signal raised while they go cannot
// call into a half-destroyed panel.
SettingsPanelController::~SettingsPanelController() {
    observers_.clear();
    scrollObserver_ = {};
}

void SettingsPanelController::followUpdates() {
    const auto& updates = services().updates;
    if (!updates) return;
    const auto notify = [this](bool) { changed.emit(); };
    observers_.push_back(updates->canCheckForUpdates.subscribe(notify));
    observers_.push_back(updates->autoUpdatesEnabled.subscribe(notify));
}

void SettingsPanelController::appear() {
    // Runs on each appearance, because a login item or a permission can be changed in the system's
    // settings while the panel is hidden.
    resyncLaunchAtLoginFromSystem();
    loadDatabaseInfo();
    powerRules_->refreshNotificationStatus();
    refreshCalendarAuthorizationStatus();
    diagnostics_->appear();
    if (initialScrollTarget_) scrollLater(*initialScrollTarget_);
    scrollObserver_ = env_.notifications.addObserver(pelmoxOpenSettings, [this](const Notification& note) {
        const auto& payload = note.payload;
        // A request whose payload has no string under "scrollTo" is ignored here; the type is
        // checked first because `get` throws on a mismatch.
        if (!payload.is_object()) return;
        const auto found = payload.find("scrollTo");
        if (found == payload.end() || !found->is_string()) return;
        scrollLater(found->get<std::string>());
    });
}

void SettingsPanelController::disappear() { scrollObserver_ = {}; }

void SettingsPanelController::close() {
    if (close_) close_();
}

void SettingsPanelController::scrollLater(std::string viewId) {
    // The timer callback touches only what it captured and never the panel, whatever thread the
    // clock calls it on. The panel is looked up and the signal emitted on the main queue, so a
    // panel closed during the delay gets no scroll.
    clock_->callAfter(scrollDelay, [queue = env_.mainQueue, weak = std::weak_ptr(self_), viewId = std::move(viewId)] {
        queue->post([weak, viewId] {
            if (const auto self = weak.lock()) (**self).scrollRequested.emit(viewId);
        });
    });
}

PelmoxSettings SettingsPanelController::settings() const { return env_.settings.settings.get(); }

TopOffRuleList SettingsPanelController::topOffRules() const { return TopOffRuleList::of(env_.settings); }

RuleSheetEnvironment SettingsPanelController::ruleSheetEnvironment() const {
    return {services().urls, clock_, env_.mainQueue};
}

// The record changes first, so observers and the save both see the new value.
void SettingsPanelController::update(const std::function<void(PelmoxSettings&)>& change) {
    env_.settings.settings.modify(change);
    save();
}

namespace {

// With a writer the save is only requested and left to it; without one the settings are saved
// within this call.
void saveBehind(LiveSettings& settings, const std::shared_ptr<SettingsWriteBehind>& writer) {
    if (writer) {
        writer->requestSave();
    } else {
        settings.save();
    }
}

}  // namespace

void SettingsPanelController::save() { saveBehind(env_.settings, services().writer); }

std::function<void(const std::function<void(PelmoxSettings&)>&)> SettingsPanelController::detachedUpdate() const {
    // Captures the live settings and the writer instead of `this`, so the function still works
    // once the panel is gone. The settings are held by plain pointer and must outlive it.
    return [settings = &env_.settings, writer = services().writer](const std::function<void(PelmoxSettings&)>& change) {
        settings->settings.modify(change);
        saveBehind(*settings, writer);
    };
}

std::vector<SettingsSectionEntry> SettingsPanelController::plan() const {
    SettingsPlanFacts facts;
    // The callback is tested before the call, since calling an empty `std::function` throws; a
    // missing one counts as false.
    facts.systemOffersChargeLimit = services().systemOffersChargeLimit && services().systemOffersChargeLimit();
    facts.batteryControlAvailable = services().batteryControlAvailable && services().batteryControlAvailable();
    return settingsSectionPlan(facts);
}

// --- Display ---

bool SettingsPanelController::developerMode() const { return env_.devMode && env_.devMode->isEnabled.get(); }

std::vector<MenuBarMode> SettingsPanelController::offeredMenuBarModes() const {
    if (!developerMode()) return {MenuBarMode::wattage};
    const auto all = allCases<MenuBarMode>();
    return {all.begin(), all.end()};
}

MenuBarMode SettingsPanelController::shownMenuBarMode() const {
    // Leaves the stored mode alone, so a mode picked in developer mode comes back when developer
    // mode is switched on again.
    return developerMode() ? settings().menuBarMode : MenuBarMode::wattage;
}

// --- General ---

void SettingsPanelController::setShowInMenuBar(bool shown) {
    update([shown](PelmoxSettings& record) { record.showInMenuBar = shown; });
    clampVisibilityAfterToggle();
}

void SettingsPanelController::setShowInDock(bool shown) {
    update([shown](PelmoxSettings& record) { record.showInDock = shown; });
    clampVisibilityAfterToggle();
    // At once, without waiting for the application to follow the record.
    if (services().setActivationPolicy) {
        // Read after the clamp. With the menu-bar icon already off, switching the Dock icon off
        // ends with the menu-bar icon on, the Dock icon off and the accessory policy.
        services().setActivationPolicy(settings().showInDock ? ActivationPolicy::regular : ActivationPolicy::accessory);
    }
}

// One icon always shows: with both off, the menu-bar icon comes back.
void SettingsPanelController::clampVisibilityAfterToggle() {
    const PelmoxSettings current = settings();
    if (current.showInMenuBar || current.showInDock) return;
    // Goes through `update` and not through the setter, so the clamp does not call itself again.
    update([](PelmoxSettings& record) { record.showInMenuBar = true; });
}

void SettingsPanelController::setLaunchAtLogin(bool wanted) {
    update([wanted](PelmoxSettings& record) { record.launchAtLogin = wanted; });
    const auto& loginItem = services().loginItem;
    if (!loginItem) return;
    // Replaces the error of the previous attempt, so a success can clear an old message.
    launchAtLoginError_ = loginItem->setEnabled(wanted);
    // Records the person's wish, not the outcome. When enabling fails, the error is set, the
    // record goes from true back to false below, and the opt-out still stays false.
    loginItem->setUserDisabled(!wanted);
    // The switch shows what the system did. This write-back is not the person's change: it runs
    // no follow-up, so a failed enable keeps its error and writes no opt-out.
    const bool actual = loginItem->isEnabled();
    if (actual != settings().launchAtLogin) {
        env_.settings.settings.modify([actual](PelmoxSettings& record) { record.launchAtLogin = actual; });
    }
    save();
    // The error may have changed while the record did not, so the views are told explicitly.
    changed.emit();
}

void SettingsPanelController::resyncLaunchAtLoginFromSystem() {
    const auto& loginItem = services().loginItem;
    if (!loginItem) return;
    const bool system = loginItem->isEnabled();
    // Compared before the write, so opening the panel saves nothing when record and system already
    // agree.
    const bool changedRecord = system != settings().launchAtLogin;
    if (changedRecord) env_.settings.settings.modify([system](PelmoxSettings& record) { record.launchAtLogin = system; });
    // A login item switched on in the system's own settings cancels the earlier opt-out.
    if (system && loginItem->userDisabled()) loginItem->setUserDisabled(false);
    if (changedRecord) save();
}

void SettingsPanelController::launchSetupWizard() {
    close();
    env_.notifications.post(pelmoxLaunchSetupWizard);
}

// --- Software Update ---

bool SettingsPanelController::updatesConfigured() const {
    return services().updates && services().updates->isConfigured();
}

bool SettingsPanelController::canCheckForUpdates() const {
    return services().updates && services().updates->canCheckForUpdates.get();
}

bool SettingsPanelController::autoUpdatesEnabled() const {
    return services().updates && services().updates->autoUpdatesEnabled.get();
}

void SettingsPanelController::setAutoUpdatesEnabled(bool enabled) {
    if (services().updates) services().updates->setAutoUpdatesEnabled(enabled);
    // The switch follows the controller's mirror, which may not have moved.
    changed.emit();
}

void SettingsPanelController::checkForUpdates() {
    if (services().updates) services().updates->checkForUpdates();
}

// --- Battery Charging ---

void SettingsPanelController::openBatterySettings() {
    const auto& open = services().openBatterySettings;
    // A missing callback and one that returns false end in the same toast, so the tap is always
    // answered when nothing opened.
    if (open && open()) return;
    showTransientToast(batterySettingsFailure);
}

// --- Insights ---

void SettingsPanelController::setCalendarPrediction(bool enabled) {
    update([enabled](PelmoxSettings& record) { record.calendarPredictionEnabled = enabled; });
    refreshCalendarAuthorizationStatus();
}

// Only reads the permission (never asks for it), off the main thread; the last read to come
// back wins.
void SettingsPanelController::refreshCalendarAuthorizationStatus() {
    const auto store = services().calendar;
    if (!store) return;
    // Carries its own copies of the store and the queue, because it may run on a background thread
    // after the panel is gone.
    auto read = [store, queue = env_.mainQueue, weak = std::weak_ptr(self_)] {
        const bool denied = deniedStatus(store->authorizationStatus());
        queue->post([weak, denied] {
            const auto self = weak.lock();
            // An unchanged answer stops here, so repeated refreshes do not redraw the panel.
            if (!self || (**self).calendarAccessDenied_ == denied) return;
            (**self).calendarAccessDenied_ = denied;
            (**self).changed.emit();
        });
    };
    if (services().background) {
        services().background->run(std::move(read));
    } else {
        read();
    }
}

void SettingsPanelController::openCalendarSettings() {
    const auto& urls = services().urls;
    if (urls && urls->open(calendarSettingsURL)) return;
    showTransientToast(calendarSettingsFailure);
}

// --- Data ---

void SettingsPanelController::runOffMain(std::function<void()> work) const {
    if (services().background) {
        services().background->run(std::move(work));
    } else {
        work();
    }
}

std::string SettingsPanelController::databaseInfoText(const DatabaseInfo& info) {
    return storageByteText(info.bytes) + " \u00B7 " + std::to_string(info.sampleCount) + " samples";
}

// The size and count come from the database's own queue, never waited for here. A database not
// open yet gets one more look a second later.
void SettingsPanelController::loadDatabaseInfo() {
    // Captures the function that finds the database, not a database, so the look-up happens inside
    // the work and a retry can find one opened since.
    runOffMain([source = services().database, queue = env_.mainQueue, clock = clock_, weak = std::weak_ptr(self_)] {
        const auto database = source ? source() : nullptr;
        if (database) {
            const PelmoxDatabase::DatabaseInfo read = database->databaseInfo();
            // Only the two numbers travel to the main queue; the database is not kept for it.
            queue->post([weak, info = DatabaseInfo{read.bytes, read.sampleCount}] {
                const auto self = weak.lock();
                if (!self) return;
                (**self).databaseInfo_ = info;
                (**self).changed.emit();
            });
            return;
        }
        // Held weakly from inside the queue, so waiting work never keeps the queue alive.
        queue->post([weak, clock, weakQueue = std::weak_ptr(queue)] {
            const auto self = weak.lock();
            // The flag is set once and not cleared here, so there is one delayed retry for the
            // panel, not one for each appearance. It is read and written on the main queue only.
            if (!self || (**self).retriedDatabaseInfo_) return;
            (**self).retriedDatabaseInfo_ = true;
            clock->callAfter(databaseInfoRetryDelay, [weak, weakQueue] {
                // During the delay both the queue and the panel may go; either one missing ends
                // the retry quietly.
                const auto later = weakQueue.lock();
                if (!later) return;
                later->post([weak] {
                    if (const auto self = weak.lock()) (**self).loadDatabaseInfo();
                });
            });
        });
    });
}

void SettingsPanelController::setRetentionDays(std::int64_t days) {
    update([days](PelmoxSettings& record) { record.dataRetentionDays = days; });
}

void SettingsPanelController::setProcessSamplingInterval(double seconds) {
    update([seconds](PelmoxSettings& record) { record.processEnergySamplingInterval = seconds; });
    // The record alone is not enough here: the callback passes the new interval on at once.
    if (services().setEnergySamplingInterval) services().setEnergySamplingInterval(seconds);
}

// --- Advanced ---

void SettingsPanelController::confirm(Alert alert, std::function<void()> onFirstButton) {
    Alerts* alerts = services().alerts;
    // Without an alert service nothing is asked and the action does not run, so a reset or an
    // uninstall cannot happen unconfirmed.
    if (!alerts) return;
    alerts->show(std::move(alert), [weak = std::weak_ptr(self_), run = std::move(onFirstButton)](std::size_t button) {
        // Button 0 is the first title in the list, such as "Reset" or "Uninstall"; any other
        // button does nothing. The weak check covers a panel closed while the alert was open,
        // since the action may use its `this`.
        if (weak.lock() && button == 0) run();
    });
}

void SettingsPanelController::confirmReset() {
    confirm({Alert::Style::warning, resetTitle, resetMessage, {"Reset", "Cancel"}, 1}, [this] { resetToDefaults(); });
}

// The trackers are told too, so the interval the panel then shows is the one that runs.
void SettingsPanelController::resetToDefaults() {
    env_.settings.reset();
    if (services().setEnergySamplingInterval) {
        services().setEnergySamplingInterval(settings().processEnergySamplingInterval);
    }
    changed.emit();
}

void SettingsPanelController::confirmUninstall() {
    if (uninstalling_) return;
    confirm({Alert::Style::critical, uninstallTitle, uninstallMessage, {"Uninstall", "Cancel"}, 1},
            [this] { uninstall(); });
}

void SettingsPanelController::uninstall() {
    // Checked again after the alert: two alerts may have been opened before either was answered,
    // and only the first confirmation may start the removal.
    if (uninstalling_) return;
    // Not set back afterwards, because the task ends by quitting the application.
    uninstalling_ = true;
    changed.emit();
    startDetached(uninstallAndQuit(services().uninstall, services().quit));
}

void SettingsPanelController::setDeveloperMode(bool enabled) {
    // Needs no `changed` of its own: the constructor's subscription to `isEnabled` passes the
    // change on.
    if (env_.devMode) env_.devMode->setEnabled(enabled);
}

void SettingsPanelController::quit() {
    if (services().quit) services().quit();
}

}  // namespace pelmox
