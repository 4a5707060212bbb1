/*
 * Assembles the windows from services the delegate already holds, filling a struct of pointers and
 * callbacks for a window and moving it into the window's controller. The dashboard and the status
 * item share one settings-panel object, while the charge-limit card services are built anew per
 * call. Many callbacks capture this or raw member pointers, so the delegate has to outlive the
 * windows. The dashboard controller must be made before the reachability and navigation steps,
 * which copy its address, and navigation before the onboarding step, which opens its window
 * through it.
 */
#include "App/AppDelegate.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "App/LaunchSequence.h"
#include "App/Lifecycle/NotificationResponder.h"
#include "App/Lifecycle/BatteryControlAutomation.h"
#include "App/Lifecycle/DatabaseCorruptionAlert.h"
#include "App/Lifecycle/DatabaseMaintenance.h"
#include "App/Lifecycle/SleepWakeCoordinator.h"
#include "App/Lifecycle/WelcomePopupScheduler.h"
#include "App/PelmoxApp.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/Qt/QtFileChooser.h"
#include "App/Qt/QtPasteboard.h"
#include "App/Wiring/WindowControllers.h"
#include "Views/Hero/DashboardHeroView.h"
#include "ViewModels/Onboarding/OnboardingHelper.h"
#include "Views/Onboarding/OnboardingWindowController.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Onboarding/WelcomePopupWindow.h"
#include "App/Wiring/AppleSiliconGate.h"
#include "App/Wiring/ApplicationServices.h"
#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/MCPServerSwitch.h"
#include "App/Wiring/MenuBarVisibility.h"
#include "App/Wiring/NavigationRequests.h"
#include "App/Wiring/Reachability.h"
#include "App/Wiring/ReadingSink.h"
#include "App/Wiring/RuleEngines.h"
#include "App/Wiring/SimulatedMacReaders.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBar/QtStatusItemHost.h"
#include "MenuBar/StatusBarController.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Values/UrlText.h"
#include "Platform/Desktop/WorkspaceSleepNotifier.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Hardware/BootToken.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/PowerManagement/DisplayChangeNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedSystemPreferences.h"
#include "Platform/Simulated/Desktop/SimulatedUrlOpener.h"
#include "Platform/Simulated/PowerManagement/SimulatedExternalDisplay.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/System/LinuxProcessSource.h"
#include "Platform/Desktop/SingleInstance.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/PowerMonitor.h"
#include "Power/SandboxPowerProvider.h"
#include "Power/SandboxSwitch.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Services/Insights/HabitGradeHistoryStore.h"
#include "Services/Insights/HabitScoringService.h"
#include "Services/MCP/BatteryControlCommandService.h"
#include "Services/MCP/MCPClientConfigurator.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"
#include "Models/Settings/DevMode.h"
#include "Services/Settings/SettingsManager.h"
#include "Services/Settings/SettingsWriteBehind.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Shared/BatteryControl/BatteryControlCardExtension.h"
#include "Views/Popover/ChargeLimitSources.h"
#include "Views/Dashboard/DashboardWindowController.h"
#include "Views/MCPSetupWizard/MCPSetupWizardWindowController.h"
#include "Views/Drawing/QtScreenInfo.h"

// Launch steps of the windows: the status item and its popover, the dashboard, navigation
// between windows, onboarding and the welcome popup.
namespace pelmox {

// Built on the first call and kept in settingsPanel_, so the dashboard and the status item get the
// same object and see fields that are filled in later. The null test has no lock around it, so
// callers belong on one thread.
const std::shared_ptr<SettingsPanelServices>& AppDelegate::settingsPanelServices() {
    if (settingsPanel_) return settingsPanel_;
    auto services = std::make_shared<SettingsPanelServices>();
    services->loginItem = launchAtLogin_;
    services->openLoginItems = onMain([](AppDelegate& delegate) { delegate.openLoginItems(); });
    services->urls = std::make_shared<SimulatedUrlOpener>(mac_);
    services->background = backgroundPool_;
    services->writer = settingsWriter_;
    services->clock = mac_->clock();
    services->mainQueue = mainQueue_;
    // Holds the bare address of the activation object, so activation_ must outlive the panel
    // services.
    services->setActivationPolicy = [activation = activation_.get()](ActivationPolicy policy) {
        activation->setActivationPolicy(policy);
    };
    services->info = ApplicationInfo::current();
    services->devMode = &DevMode::shared();
    // One controller serves both closures below, which share its ownership and so keep it alive
    // after this function returns. The sandbox flag is looked up when the controller asks, not
    // copied here, so switching the sandbox needs no rebuild.
    const auto batterySettings = std::make_shared<ChargeLimitController>(
        services->urls, [] { return SandboxConfig::shared()->values().enabled; }, systemInfo_);
    services->systemOffersChargeLimit = [batterySettings] { return batterySettings->isSupportedByOS(); };
    services->batteryControlAvailable = batteryControlAvailableCheck();
    services->openBatterySettings = [batterySettings] { return batterySettings->openSystemBatterySettings(); };
    // Reads the member at the time of the call, so a database opened or replaced after this object
    // was built is still the one the panel gets.
    services->database = [this] { return database_; };
    // attribution_ is also looked up per call. Either sampler may be absent, and then its update
    // is skipped while the other still gets the new interval.
    services->setEnergySamplingInterval = [this](double seconds) {
        // Processes first, then agents, as the panel promises.
        if (attribution_.processes) attribution_.processes->updateInterval(seconds);
        if (attribution_.agents) attribution_.agents->updateInterval(seconds);
    };
    services->notifier = notifier_;
    services->files = std::make_shared<QtFileChooser>();
    services->bundles = std::make_shared<FileBundleInfo>();
    services->applicationFolders = DesktopEntries::applicationFolders(paths_);
    services->pasteboard = std::make_shared<QtPasteboard>();
    // Opens the folder and not the file itself: for /data/export.csv, parent_path gives /data, and
    // that becomes the file URL.
    services->revealFile = [urls = urls_.get()](const std::filesystem::path& file) {
        urls->open("file://" + percentEncoded(file.parent_path().string(), "/"));
    };
    services->alerts = alerts_.get();
    // The queued connection puts quit on the event loop, so the click handler that asked returns
    // before the application starts to close.
    services->quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // The calendar, the rules engine, the updates, the diagnostics and the uninstall join when
    // they are made, later in launch.
    settingsPanel_ = std::move(services);
    return settingsPanel_;
}

// Leaves statusBarController_ null when the setting is off. That null is how the other methods
// recognise that there is no item, and setStatusItemShown handles later changes.
void AppDelegate::makeStatusBarIfShown() {
    if (settings_.settings.get().showInMenuBar) statusBarController_ = makeStatusBarController();
}

// Needs chargeLimit_, viewModel_ and mac_ to exist already, since they are dereferenced here
// without a test. The factories stored in the services run later, when the dashboard calls them,
// and reach back through this.
void AppDelegate::makeDashboardController() {
    DashboardServices services;
    services.chargeGateReader = chargeLimit_->gate;
    services.chargeLimitInferrer = chargeLimit_->inferrer;
    services.chargeLimitConflictDetector = chargeLimit_->conflicts;
    services.sandbox = SandboxConfig::shared();
    services.mainQueue = mainQueue_;
    services.background = backgroundPool_;
    services.clock = mac_->clock();
    services.alerts = alerts_.get();
    services.settingsPanel = settingsPanelServices();
    services.makeSettingsPanel = SettingsView::factory();
    // shared_from_this turns the shared instance into an owning pointer. It works for an object
    // already managed by a shared_ptr and throws std::bad_weak_ptr otherwise.
    services.macHealth = MacOSBatteryHealthProvider::shared().shared_from_this();
    services.macModel = [models = macModels_] { return models->current(); };
    // Returns the view as a raw pointer with no owner set here, so the caller has to take it over.
    // The chip name is read once when the hero is made, while the model and the Bluetooth
    // batteries are asked for again through their closures.
    services.makeHero = [this](const DashboardEnvironment& environment) -> QWidget* {
        return new DashboardHeroView({.viewModel = environment.viewModel,
                                      .settings = environment.settings,
                                      .detectedModel = [models = macModels_] { return models->current(); },
                                      .chipName = macModels_->chipName(),
                                      .sandbox = SandboxConfig::shared(),
                                      .bluetoothBatteries = [bluetooth = bluetoothBatteries_] {
                                          // With no Bluetooth service the hero gets an empty set
                                          // of batteries, so it needs no separate case for that.
                                          return bluetooth ? bluetooth->batteryByName() : BatteryByName{};
                                      }});
    };
    // The charge-limit card reads what the popover's charge-limit section reads, and embeds the
    // same battery-control strip.
    services.makeChargeLimitCardController = [this] {
        // chargeLimitCardServices runs inside the factory, so a card gets its own set of services,
        // taken from the members as they are when the card is made.
        return makeChargeLimitCardController(*viewModel_, settings_, NotificationCenter::shared(),
                                             chargeLimitCardServices());
    };
    // Here the sources are gathered at once and handed to the factory, unlike the card's above.
    // helper_ and displayProbe_ must therefore already hold what the strip is to use.
    services.makeBatteryControlStrip = makeBatteryControlStripFactory(batteryControlStripSources());
    // The view model, the settings and the notification centre go in as plain addresses, so they
    // must outlive the controller. The clock, the queue and the URL opener are handed over as
    // values.
    services.makeAdvancedBatteryControlCardController = [this] {
        AdvancedBatteryControlCardController::Sources sources;
        sources.viewModel = viewModel_.get();
        sources.settings = &settings_;
        sources.notifications = &NotificationCenter::shared();
        sources.clock = mac_->clock();
        sources.mainQueue = mainQueue_;
        sources.helper = AdvancedBatteryControlCardController::HelperSource::of(helper_);
        sources.sandboxEnabled = [sandbox = SandboxConfig::shared()] { return sandbox->values().enabled; };
        sources.batteryControlAvailable = batteryControlAvailableCheck();
        sources.urls = std::make_shared<SimulatedUrlOpener>(mac_);
        return std::make_shared<AdvancedBatteryControlCardController>(std::move(sources));
    };
    // The services are moved into the controller, so a field the dashboard needs has to be set
    // above this statement.
    dashboardWindowController_ = std::make_unique<DashboardWindowController>(
        DashboardWindowController::Inputs{*viewModel_, settings_, NotificationCenter::shared(), TooltipState::shared(),
                                        DevMode::shared(), UserDefaults::standard()},
        std::move(services));
    // Polling is worked out again on both showing and hiding, but reachability hears about hiding
    // alone. reachability_ stays null without a display and until keepWithinReach has run, hence
    // the test.
    dashboardWindowController_->onVisibilityChanged = [this](bool visible) {
        updatePollingState();
        if (!visible && reachability_) reachability_->windowClosed();
    };
    // Being covered by another window matters for polling but does not close the dashboard, so
    // reachability is left out here.
    dashboardWindowController_->onOcclusionChanged = [this] { updatePollingState(); };
}

// Has to follow makeDashboardController, because the dashboard's address is copied once into the
// environment. The closing evaluate() judges the state at launch; later changes to the status item
// or the tray ask for a new judgement.
void AppDelegate::keepWithinReach() {
    // Headless, nothing can be shown, so nothing needs reaching.
    if (!app_.hasDisplay()) return;
    Reachability::Environment environment;
    // What the user wants and what is really there are kept apart: with the setting on but no tray
    // to hold the icon, this is true while trayIconShown is false. Both are asked at evaluation
    // time, and a null controller counts as not shown.
    environment.statusItemWanted = [this] { return settings_.settings.get().showInMenuBar; };
    environment.trayIconShown = [this] { return statusBarController_ && statusBarController_->isReachable(); };
    environment.dashboard = dashboardWindowController_.get();
    environment.quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    reachability_ = std::make_unique<Reachability>(std::move(environment));
    reachability_->evaluate();
}

// The notification centre's delegate: every notification as a banner with sound; a low-power
// alert opens Pelmox's battery settings, a click on the update notification checks for updates.
void AppDelegate::answerNotifications() {
    NotificationResponder::Actions actions;
    // The callback that opens the settings is made once and kept in the closure. The application
    // is activated before it runs, so the settings come up in an application that is already in
    // front.
    actions.openBatterySettings = [open = NotificationResponder::openPelmoxBatterySettings(NotificationCenter::shared()),
                                   activation = activation_.get()] {
        activation->activate();
        open();
    };
    // The responder can exist before appServices_ does, so the pointer is tested at the click;
    // until then a click on the update notification does nothing.
    actions.checkForUpdates = [this] {
        if (appServices_) appServices_->updates->checkForUpdates();
    };
    // Held in the member as well as passed to the notifier, so the responder's lifetime does not
    // hang on what the notifier keeps.
    notificationResponder_ = std::make_shared<NotificationResponder>(std::move(actions));
    notifier_->setDelegate(notificationResponder_);
}

// Run this after makeDashboardController, whose result is copied as an address, and before
// markOnboardingComplete, which opens the set-up window through navigation_.
void AppDelegate::followNavigationRequests() {
    NavigationRequests::Windows windows;
    windows.dashboard = dashboardWindowController_.get();
    // The status item can be removed and remade while the program runs, so the controller is
    // looked up per call. Without one the popover counts as closed, and closing it does nothing.
    windows.popoverShown = [this] {
        return statusBarController_ && statusBarController_->popoverController().isShown();
    };
    windows.closePopover = [this] {
        if (statusBarController_) statusBarController_->popoverController().close();
    };
    // Without a display the caller still receives an object and not null, so it can use the same
    // interface in both cases.
    windows.makeOnboarding = [this]() -> std::unique_ptr<OnboardingWindowControl> {
        if (!app_.hasDisplay()) return std::make_unique<UnavailableOnboardingWindow>();
        return makeOnboardingWindow();
    };
    // Built when the wizard is asked for, with its own pasteboard and client configurator, while
    // the queue, the clock and the background pool are the application's shared ones.
    windows.makeMCPSetupWizard = [this]() -> std::unique_ptr<MCPSetupWizardControl> {
        return std::make_unique<MCPSetupWizardWindowController>(MCPSetupWizardEnvironment{
            UserDefaults::standard(), NotificationCenter::shared(), mainQueue_, mac_->clock(),
            std::make_shared<QtPasteboard>(),
            std::make_shared<MCPClientConfigurator>(paths_.home, MCPClientConfigurator::bridgeBesideExecutable(),
                                                    paths_.configHome),
            backgroundPool_, {}});
    };
    windows.activation = activation_.get();
    navigation_ = std::make_unique<NavigationRequests>(NotificationCenter::shared(), mainQueue_, std::move(windows));
}

// The settings and the activation object are passed as addresses and must outlive the window. The
// window is returned to the caller, which owns it; the delegate keeps no pointer of its own here.
std::unique_ptr<OnboardingWindowControl> AppDelegate::makeOnboardingWindow() {
    OnboardingWindowController::Environment environment;
    environment.state.settings = &settings_;
    environment.state.helper =
        makeOnboardingHelper(helper_, onMain([](AppDelegate& delegate) { delegate.openLoginItems(); }));
    environment.state.batteryControlAvailable = batteryControlAvailableCheck();
    environment.state.clock = mac_->clock();
    environment.state.mainQueue = mainQueue_;
    environment.loginItem = launchAtLogin_;
    environment.activation = activation_.get();
    // The folder that holds the running program, in the file manager.
    environment.revealApplication = [urls = urls_.get()] {
        // On Linux /proc/self/exe links to the running program, so /opt/app/bin/app leads to the
        // folder /opt/app/bin. The error_code overload reports failure without throwing, and a
        // failed read simply opens nothing.
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) urls->open("file://" + percentEncoded(program.parent_path().string(), "/"));
    };
    // The closure owns the pasteboard object, which therefore lasts as long as the window's
    // environment. Old contents are cleared before the new text goes in.
    environment.copyText = [pasteboard = std::make_shared<QtPasteboard>()](const std::string& text) {
        pasteboard->clearContents();
        pasteboard->setString(text);
    };
    return std::make_unique<OnboardingWindowController>(std::move(environment));
}

// A first launch with a display opens the set-up window, whose ending marks onboarding complete;
// without a display nothing can be shown, so the launch marks it at once.
void AppDelegate::markOnboardingComplete() {
    // An onboarded user leaves here. With a display but no navigation_ yet, the code below would
    // fall through and set the flag without showing a window, which is why
    // followNavigationRequests has to come first.
    if (settings_.settings.get().hasCompletedOnboarding) return;
    if (app_.hasDisplay() && navigation_) {
        navigation_->launchSetupWizard();
        return;
    }
    // modify changes the record in memory and save() follows it, so that the next launch finds the
    // flag and takes the early return above.
    settings_.settings.modify([](PelmoxSettings& record) { record.hasCompletedOnboarding = true; });
    settings_.save();
}

// onMain only wraps the step in a callable; the empty parentheses at the end of the statement set
// it going, and without them the dashboard would not open.
void AppDelegate::openDashboardIfAsked() {
    if (!settings_.settings.get().openDashboardOnLaunch) return;
    onMain([](AppDelegate& delegate) { delegate.showDashboard(); })();
}

// Uses the controller without a test, so makeDashboardController must have run.
void AppDelegate::showDashboard() { dashboardWindowController_->showWindow(); }

// Gathers what the scheduler needs and leaves the decision to it. appServices_ must exist by now,
// because its updates member is read straight away.
void AppDelegate::maybeShowWelcomePopup() {
    WelcomePopupScheduler::Environment environment;
    environment.clock = mac_->clock();
    environment.mainQueue = mainQueue_;
    environment.defaults = &UserDefaults::standard();
    environment.bootToken = [] { return systemBootToken(); };
    // The closures below take their own copy of this handle, so they need nothing from the
    // delegate, and they ask for the current update settings when called.
    const auto updates = appServices_->updates;
    environment.updates.isConfigured = [updates] { return updates->isConfigured(); };
    environment.updates.autoUpdatesEnabled = [updates] { return updates->autoUpdatesEnabled.get(); };
    environment.updates.setAutoUpdatesEnabled = [updates](bool enabled) { updates->setAutoUpdatesEnabled(enabled); };
    if (app_.hasDisplay()) {
        // Set only when there is a display. Otherwise show stays empty, and the scheduler is
        // started without a way to open a window.
        environment.show = [this](std::optional<WelcomePopupScheduler::UpdateOptIn> optIn, std::function<void()> onDismiss) {
            auto controller = std::make_shared<WelcomePopupController>();
            // The controller owns its onDismiss closure. A shared_ptr captured there would make
            // the controller own itself and keep it from being freed, so the closure holds a weak
            // one.
            const std::weak_ptr<WelcomePopupController> weak = controller;
            controller->onDismiss = [this, weak, onDismiss = std::move(onDismiss)] {
                if (onDismiss) onDismiss();
                // Released once the close that asked has returned.
                mainQueue_->post([this, weak] {
                    // A second popup may have taken the member's place before this runs. If popup
                    // A was dismissed and B is now stored, the pointers differ and B stays; if A
                    // is still stored, it is released.
                    if (welcomePopupWindow_ && welcomePopupWindow_ == weak.lock()) welcomePopupWindow_.reset();
                });
            };
            // The local pointer keeps the popup alive while show() runs, then hands its ownership
            // to the member. That assignment also drops the member's hold on an earlier popup.
            controller->show(std::move(optIn));
            welcomePopupWindow_ = std::move(controller);
        };
    }
    // Stored before it is started, so the scheduler lives on after this function returns.
    welcomePopup_ = std::make_shared<WelcomePopupScheduler>(std::move(environment));
    welcomePopup_->maybeShowWelcomePopup();
}

// The existence of the controller stands for the shown state. A repeated request returns at once,
// without a rebuild or a log line, and so the removal branch is reached only with a controller to
// remove.
void AppDelegate::setStatusItemShown(bool shown) {
    if (shown == static_cast<bool>(statusBarController_)) return;
    if (shown) {
        statusBarController_ = makeStatusBarController();
    } else {
        // tearDown runs while the controller is still whole; reset then destroys it and leaves the
        // null that marks the item as hidden.
        statusBarController_->tearDown();
        statusBarController_.reset();
    }
    log_.info("menu-bar item {}", shown ? "shown" : "removed");
    // Both calls look at statusBarController_, so they come after it has changed; run earlier,
    // they would judge the old state.
    updatePollingState();
    if (reachability_) reachability_->evaluate();
}

// Makes a new set per call, used by the dashboard's strip and the popover's. The lid reader is
// created anew, while the display probe is shared.
BatteryControlStripController::Sources AppDelegate::batteryControlStripSources() const {
    BatteryControlStripController::Sources sources;
    sources.clock = mac_->clock();
    sources.mainQueue = mainQueue_;
    sources.helper = BatteryControlStripController::HelperSource::of(helper_);
    sources.sandboxEnabled = [sandbox = SandboxConfig::shared()] { return sandbox->values().enabled; };
    sources.lid = std::make_shared<SimulatedMachineLidState>(mac_);
    sources.displays = displayProbe_;
    // Reads the setting when asked, so a change reaches a strip that is already on screen.
    sources.clamshellDischargeSwitch = [settings = &settings_] {
        return settings->settings.get().experimentalClamshellDischarge();
    };
    return sources;
}

// The common base for two users: the dashboard's charge-limit card takes it as it is, and
// makeStatusBarController adds the popover's own fields. A field set here reaches both.
PopoverServices AppDelegate::chargeLimitCardServices() const {
    PopoverServices services;
    services.chargeGateReader = chargeLimit_->gate;
    services.chargeLimitInferrer = chargeLimit_->inferrer;
    services.chargeLimitConflictDetector = chargeLimit_->conflicts;
    services.helperManager = helper_;
    services.macHealth = MacOSBatteryHealthProvider::shared().shared_from_this();
    services.sandbox = SandboxConfig::shared();
    services.mainQueue = mainQueue_;
    services.clock = mac_->clock();
    services.chargeLimitAvailability = [models = macModels_, system = systemInfo_] {
        return currentChargeLimitAvailability(*models, *system);
    };
    services.batteryControlAvailable = batteryControlAvailableCheck();
    // The simulated Mac's workspace stands in for the system's; while the sandbox drives the
    // readings, charge-to-full opens nothing.
    services.urls = std::make_shared<SimulatedUrlOpener>(mac_);
    services.applications = std::make_shared<SimulatedAppLocator>(mac_);
    // The controller uses the same URL opener as the popover, and the two closures below share its
    // ownership.
    const auto batterySettings = std::make_shared<ChargeLimitController>(
        services.urls, [sandbox = services.sandbox] { return sandbox->values().enabled; }, systemInfo_);
    services.openBatterySettings = [batterySettings] { return batterySettings->openSystemBatterySettings(); };
    services.chargeToFullNow = [batterySettings] { return batterySettings->openChargeToFullNow(); };
    return services;
}

// Starts from the card's services, adds what the popover needs besides, and connects the callbacks
// before returning. The caller stores the result, so the callbacks find the member set once it has
// done so.
std::unique_ptr<StatusBarController> AppDelegate::makeStatusBarController() {
    auto iconHost = std::make_unique<QtStatusItemHost>();
    // Taken before iconHost is moved into the controller. The move empties the unique_ptr but
    // leaves the object where it is, so this reference still reaches the host afterwards.
    QtStatusItemHost& host = *iconHost;
    PopoverServices services = chargeLimitCardServices();
    services.background = backgroundPool_;
    services.screen = std::make_shared<QtScreenInfo>();
    // The metadata pointer is copied now, so it has to be set before the item is made. If it is
    // null, the description is an empty string.
    services.describeProcess = [metadata = attribution_.metadata](std::string_view name) {
        return metadata ? metadata->describe(name) : std::string();
    };
    services.macModel = [models = macModels_] { return models->current(); };
    services.bluetoothBatteries = [bluetooth = bluetoothBatteries_] { return bluetooth->batteryByName(); };
    services.settingsPanel = settingsPanelServices();
    services.makeSettingsPanel = SettingsView::factory();
    services.makeBatteryControlStrip = makeBatteryControlStripFactory(batteryControlStripSources());
    auto controller = std::make_unique<StatusBarController>(
        *viewModel_, std::move(services), std::move(iconHost),
        StatusBarController::Environment{settings_, UserDefaults::standard(), NotificationCenter::shared(), {}});
    // The icon view carries the item's accessible name and value and announces new values.
    host.setAccessibleView(&controller->iconView());
    // Part of building the item and not a single launch step, because an item that is removed and
    // shown again comes with a new popover window.
    app_.commands().addTo(controller->popoverController().window());
    controller->onOpenDashboard = onMain([](AppDelegate& delegate) { delegate.showDashboard(); });
    // One callable serves both the toggle and the close, so the two paths lead to the same
    // recalculation.
    const auto update = onMain([](AppDelegate& delegate) { delegate.updatePollingState(); });
    controller->onPopoverToggled = [update](bool) { update(); };
    // Closing by a click elsewhere does not go through the toggle.
    controller->popoverController().onClosed = update;
    // A tray that appears or goes changes what a person can reach.
    controller->onReachabilityChanged = [evaluate = onMain([](AppDelegate& delegate) {
                                             // Tested when the callback runs, because
                                             // reachability_ is absent without a display and until
                                             // keepWithinReach has made it.
                                             if (delegate.reachability_) delegate.reachability_->evaluate();
                                         })](bool) { evaluate(); };
    return controller;
}

}  // namespace pelmox
