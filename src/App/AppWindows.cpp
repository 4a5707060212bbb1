/*
 * Owns the status item, the dashboard, navigation and the welcome popup, and builds them from five
 * service holders it keeps by reference. A method collects pointers and callbacks into a struct
 * and moves it into the window's controller. The callbacks lead back here: a change in the popover
 * or the dashboard ends in updatePollingState, and a change in the tray or the item in a new
 * reachability check. The dashboard must be made before reachability, navigation and polling
 * updates, which use it. tearDown lets go of navigation, reachability and the status item in that
 * order.
 */
#include "App/AppWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "App/AppContext.h"
#include "App/BatteryControlServices.h"
#include "App/Lifecycle/ApplicationActivity.h"
#include "App/Lifecycle/WelcomePopupScheduler.h"
#include "App/PelmoxApp.h"
#include "App/ProgramServices.h"
#include "App/Qt/QtAlerts.h"
#include "App/Qt/QtApplicationActivation.h"
#include "App/Qt/QtFileChooser.h"
#include "App/Qt/QtPasteboard.h"
#include "App/ReadingServices.h"
#include "App/SimulatedMacServices.h"
#include "App/Wiring/ApplicationServices.h"
#include "App/Wiring/ChargeLimitServices.h"
#include "App/Wiring/MenuBarVisibility.h"
#include "App/Wiring/NavigationRequests.h"
#include "App/Wiring/Reachability.h"
#include "App/Wiring/WindowControllers.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBar/QtStatusItemHost.h"
#include "MenuBar/StatusBarController.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/FileBundleInfo.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Hardware/BootToken.h"
#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedUrlOpener.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Values/UrlText.h"
#include "Power/SandboxPowerProvider.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/MCP/MCPClientConfigurator.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Models/Settings/DevMode.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "ViewModels/Onboarding/OnboardingHelper.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardWindowController.h"
#include "Views/Drawing/QtScreenInfo.h"
#include "Views/Hero/DashboardHeroView.h"
#include "Views/MCPSetupWizard/MCPSetupWizardWindowController.h"
#include "Views/Onboarding/OnboardingWindowController.h"
#include "Views/Onboarding/WelcomePopupWindow.h"
#include "Views/Popover/ChargeLimitSources.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Shared/BatteryControl/BatteryControlCardExtension.h"

namespace pelmox {
namespace {

// Posts quit to the event loop instead of calling it directly, so a button handler can return
// before its window goes away. Shared by the settings panel and reachability.
void quitLater() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace

// Stores the references and builds nothing; the windows come from the launch methods. The five
// objects must outlive this one, because callbacks use them long after construction.
AppWindows::AppWindows(AppContext& context, SimulatedMacServices& mac, ReadingServices& readings,
                       BatteryControlServices& batteryControl, ProgramServices& services)
    : context_(context), mac_(mac), readings_(readings), batteryControl_(batteryControl), services_(services) {}

// Defaulted here, where the window headers are included, because destroying a unique_ptr needs the
// complete type it points to.
AppWindows::~AppWindows() = default;

// Makes the object once and returns the same one from then on, by reference to the member. Callers
// that keep it copy the shared_ptr, so fields added later in launch show up in their copy too.
const std::shared_ptr<SettingsPanelServices>& AppWindows::settingsPanelServices() {
    if (settingsPanel_) return settingsPanel_;
    const auto& mac = mac_.mac();
    auto services = std::make_shared<SettingsPanelServices>();
    services->loginItem = batteryControl_.launchAtLogin();
    services->openLoginItems = batteryControl_.openLoginItemsLater();
    services->urls = std::make_shared<SimulatedUrlOpener>(mac);
    services->background = context_.backgroundPool;
    services->writer = services_.settingsWriter();
    services->clock = mac->clock();
    services->mainQueue = context_.mainQueue;
    // Captures the activation object's address alone, so the closure depends on the context and
    // not on this object.
    services->setActivationPolicy = [activation = context_.activation.get()](ActivationPolicy policy) {
        activation->setActivationPolicy(policy);
    };
    services->info = ApplicationInfo::current();
    services->devMode = &DevMode::shared();
    // Asks the shared configuration for the sandbox flag on demand. The closures that use this
    // controller own it jointly, so no member is needed to keep it.
    const auto batterySettings = std::make_shared<ChargeLimitController>(
        services->urls, [] { return SandboxConfig::shared()->values().enabled; }, mac_.systemInfo());
    services->systemOffersChargeLimit = [batterySettings] { return batterySettings->isSupportedByOS(); };
    services->batteryControlAvailable = mac_.batteryControlAvailableCheck();
    services->openBatterySettings = [batterySettings] { return batterySettings->openSystemBatterySettings(); };
    // Goes through the reading services on each call, so the panel gets the database they hold
    // then, even if none was open when the panel services were made.
    services->database = [readings = &readings_] { return readings->database(); };
    services->setEnergySamplingInterval = [readings = &readings_](double seconds) {
        // Processes first, then agents, as the panel promises.
        const auto& attribution = readings->attribution();
        // Each sampler is tested by itself: with processes missing and agents present, the agents
        // still take the new interval.
        if (attribution.processes) attribution.processes->updateInterval(seconds);
        if (attribution.agents) attribution.agents->updateInterval(seconds);
    };
    services->notifier = context_.notifier;
    services->files = std::make_shared<QtFileChooser>();
    services->bundles = std::make_shared<FileBundleInfo>();
    services->applicationFolders = DesktopEntries::applicationFolders(context_.paths);
    services->pasteboard = std::make_shared<QtPasteboard>();
    // Shows the containing folder, so /home/user/report.txt opens /home/user. The path is
    // percent-encoded because characters such as a space may not stand raw in a URL.
    services->revealFile = [urls = context_.urls.get()](const std::filesystem::path& file) {
        urls->open("file://" + percentEncoded(file.parent_path().string(), "/"));
    };
    services->alerts = context_.alerts.get();
    services->quit = quitLater;
    // The calendar, the rules engine, the updates, the diagnostics and the uninstall join when
    // they are made, later in launch.
    settingsPanel_ = std::move(services);
    return settingsPanel_;
}

void AppWindows::applyStoredVisibility() {
    // On the next turn: the switch that asks may sit in the popover that goes with the item.
    visibility_ = std::make_unique<MenuBarVisibility>(
        context_.settings, *context_.activation,
        [this](bool shown) { context_.onMain([this, shown] { setStatusItemShown(shown); })(); });
    // May ask for a state that is already in force. If makeStatusBarIfShown has made the item
    // before the posted call runs, setStatusItemShown(true) sees the controller and returns.
    visibility_->applyStoredSettings();
}

// Needs applyStoredVisibility to have run, since that is where visibility_ is made and it is used
// here without a test.
void AppWindows::followVisibilitySettings() { visibility_->followSettings(); }

// Decides once from the stored setting. With the setting off the member stays null, and the
// popover and tray checks elsewhere read that as not shown.
void AppWindows::makeStatusBarIfShown() {
    if (context_.settings.settings.snapshot()->showInMenuBar) statusBarController_ = makeStatusBarController();
}

// The plain values are copied now, while the factories run when the dashboard wants a card or a
// hero. Those that capture this need the object to stay at the same address and outlive the
// dashboard.
void AppWindows::makeDashboardController() {
    const auto& mac = mac_.mac();
    const auto& chargeLimit = batteryControl_.chargeLimit();
    DashboardServices services;
    services.chargeGateReader = chargeLimit.gate;
    services.chargeLimitInferrer = chargeLimit.inferrer;
    services.chargeLimitConflictDetector = chargeLimit.conflicts;
    services.sandbox = SandboxConfig::shared();
    services.mainQueue = context_.mainQueue;
    services.background = context_.backgroundPool;
    services.clock = mac->clock();
    services.alerts = context_.alerts.get();
    services.settingsPanel = settingsPanelServices();
    services.makeSettingsPanel = SettingsView::factory();
    services.macHealth = MacOSBatteryHealthProvider::shared().shared_from_this();
    services.macModel = [models = mac_.macModels()] { return models->current(); };
    // Captures the two readers and not this, so the factory does not depend on the window object.
    // The chip name is fixed when the view is made; the model is asked for afresh through its
    // closure.
    services.makeHero = [models = mac_.macModels(),
                         bluetooth = mac_.bluetoothBatteries()](const DashboardEnvironment& environment) -> QWidget* {
        return new DashboardHeroView({.viewModel = environment.viewModel,
                                      .settings = environment.settings,
                                      .detectedModel = [models] { return models->current(); },
                                      .chipName = models->chipName(),
                                      .sandbox = SandboxConfig::shared(),
                                      .bluetoothBatteries = [bluetooth] {
                                          return bluetooth ? bluetooth->batteryByName() : BatteryByName{};
                                      }});
    };
    // The charge-limit card reads what the popover's charge-limit section reads, and embeds the
    // same battery-control strip.
    services.makeChargeLimitCardController = [this] {
        // Evaluated per card, so two cards do not share one services struct, though the pointers
        // inside lead to the same gate, inferrer and helper.
        return makeChargeLimitCardController(readings_.viewModel(), context_.settings, context_.notifications,
                                             chargeLimitCardServices());
    };
    // batteryControlStripSources runs now, before the dashboard exists, and the factory keeps its
    // result. The helper and the display probe must be ready at this point.
    services.makeBatteryControlStrip = makeBatteryControlStripFactory(batteryControlStripSources());
    services.makeAdvancedBatteryControlCardController = [this] {
        AdvancedBatteryControlCardController::Sources sources;
        // The address of the view model is kept, not a copy, so the reading services must outlive
        // the card controller.
        sources.viewModel = &readings_.viewModel();
        sources.settings = &context_.settings;
        sources.notifications = &context_.notifications;
        sources.clock = mac_.mac()->clock();
        sources.mainQueue = context_.mainQueue;
        sources.helper = AdvancedBatteryControlCardController::HelperSource::of(batteryControl_.helper());
        sources.sandboxEnabled = [sandbox = SandboxConfig::shared()] { return sandbox->values().enabled; };
        sources.batteryControlAvailable = mac_.batteryControlAvailableCheck();
        sources.urls = std::make_shared<SimulatedUrlOpener>(mac_.mac());
        return std::make_shared<AdvancedBatteryControlCardController>(std::move(sources));
    };
    // Takes the services by move, leaving the local struct spent, so additions for the dashboard
    // belong above.
    dashboardWindowController_ = std::make_unique<DashboardWindowController>(
        DashboardWindowController::Inputs{readings_.viewModel(), context_.settings, context_.notifications,
                                          TooltipState::shared(), DevMode::shared(), UserDefaults::standard()},
        std::move(services));
    // Runs for showing and hiding alike, but only hiding can leave the user without a way in, so
    // only then is reachability told. It may be null, as when there is no display.
    dashboardWindowController_->onVisibilityChanged = [this](bool visible) {
        updatePollingState();
        if (!visible && reachability_) reachability_->windowClosed();
    };
    // A covered dashboard is still open, so only the polling state is worked out again.
    dashboardWindowController_->onOcclusionChanged = [this] { updatePollingState(); };
}

// Call it after makeDashboardController, because the environment copies that controller's address.
// Returning early leaves reachability_ null, which is why its users test it first.
void AppWindows::keepWithinReach() {
    // Headless, nothing can be shown, so nothing needs reaching.
    if (!context_.app.hasDisplay()) return;
    Reachability::Environment environment;
    // The settings object stays put and can be captured by address, but the status item's
    // controller is replaced as the item comes and goes, so the next closure goes through this to
    // find the current one.
    environment.statusItemWanted = [settings = &context_.settings] { return settings->settings.snapshot()->showInMenuBar; };
    environment.trayIconShown = [this] { return statusBarController_ && statusBarController_->isReachable(); };
    environment.dashboard = dashboardWindowController_.get();
    environment.quit = quitLater;
    reachability_ = std::make_unique<Reachability>(std::move(environment));
    reachability_->evaluate();
}

// Wires requests for windows to the objects that can answer them. Navigation gets closures for the
// popover, which may not exist at the time, and a plain address for the dashboard, which must.
void AppWindows::followNavigationRequests() {
    NavigationRequests::Windows windows;
    windows.dashboard = dashboardWindowController_.get();
    windows.popoverShown = [this] {
        return statusBarController_ && statusBarController_->popoverController().isShown();
    };
    windows.closePopover = [this] {
        if (statusBarController_) statusBarController_->popoverController().close();
    };
    windows.makeOnboarding = [this]() -> std::unique_ptr<OnboardingWindowControl> {
        if (!context_.app.hasDisplay()) return std::make_unique<UnavailableOnboardingWindow>();
        return makeOnboardingWindow();
    };
    // The wizard and its helpers are made on request, so nothing is spent on them at launch. The
    // home and configuration folders come from the context's paths.
    windows.makeMCPSetupWizard = [this]() -> std::unique_ptr<MCPSetupWizardControl> {
        const auto& paths = context_.paths;
        return std::make_unique<MCPSetupWizardWindowController>(MCPSetupWizardEnvironment{
            UserDefaults::standard(), context_.notifications, context_.mainQueue, mac_.mac()->clock(),
            std::make_shared<QtPasteboard>(),
            std::make_shared<MCPClientConfigurator>(paths.home, MCPClientConfigurator::bridgeBesideExecutable(),
                                                    paths.configHome),
            context_.backgroundPool, {}});
    };
    windows.activation = context_.activation.get();
    navigation_ =
        std::make_unique<NavigationRequests>(context_.notifications, context_.mainQueue, std::move(windows));
}

// Builds a fresh window for navigation, which asks through the closure given in
// followNavigationRequests. The helper, login item and availability check are the same ones the
// rest of the application uses.
std::unique_ptr<OnboardingWindowControl> AppWindows::makeOnboardingWindow() {
    OnboardingWindowController::Environment environment;
    environment.state.settings = &context_.settings;
    environment.state.helper = makeOnboardingHelper(batteryControl_.helper(), batteryControl_.openLoginItemsLater());
    environment.state.batteryControlAvailable = mac_.batteryControlAvailableCheck();
    environment.state.clock = mac_.mac()->clock();
    environment.state.mainQueue = context_.mainQueue;
    environment.loginItem = batteryControl_.launchAtLogin();
    environment.activation = context_.activation.get();
    // The folder that holds the running program, in the file manager.
    environment.revealApplication = [urls = context_.urls.get()] {
        std::error_code error;
        // Reads the link Linux keeps to the running program; for /usr/bin/app the folder opened is
        // /usr/bin. A failure sets error rather than throwing, and then no folder is opened.
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) urls->open("file://" + percentEncoded(program.parent_path().string(), "/"));
    };
    // The pasteboard is created with the closure and lives inside it. The text replaces what was
    // there, since the contents are cleared first.
    environment.copyText = [pasteboard = std::make_shared<QtPasteboard>()](const std::string& text) {
        pasteboard->clearContents();
        pasteboard->setString(text);
    };
    return std::make_unique<OnboardingWindowController>(std::move(environment));
}

// Three outcomes: a user already onboarded is left alone; with a display and navigation_ ready the
// set-up window opens and the flag is not touched here; otherwise the flag is set at once.
// followNavigationRequests must therefore run first, or a new user with a display would be marked
// without seeing the window.
void AppWindows::markOnboardingComplete() {
    auto& settings = context_.settings;
    if (settings.settings.snapshot()->hasCompletedOnboarding) return;
    if (context_.app.hasDisplay() && navigation_) {
        navigation_->launchSetupWizard();
        return;
    }
    // The change is made in the live settings before save() is called, so what is saved already
    // carries the flag.
    settings.settings.modify([](PelmoxSettings& record) { record.hasCompletedOnboarding = true; });
    settings.save();
}

// The callable that onMain returns is run straight away by the last parentheses. Leaving them out
// would build the callable and drop it.
void AppWindows::openDashboardIfAsked() {
    if (!context_.settings.settings.snapshot()->openDashboardOnLaunch) return;
    context_.onMain([this] { showDashboard(); })();
}

// Expects the dashboard controller to exist. The status item's callback and the launch step above
// both end here.
void AppWindows::showDashboard() { dashboardWindowController_->showWindow(); }

// Hands the scheduler a clock, a queue, stored defaults, a boot token and access to the update
// settings, then lets it decide. The application services must already be made, because their
// updates handle is read below.
void AppWindows::maybeShowWelcomePopup() {
    WelcomePopupScheduler::Environment environment;
    environment.clock = mac_.mac()->clock();
    environment.mainQueue = context_.mainQueue;
    environment.defaults = &UserDefaults::standard();
    environment.bootToken = [] { return systemBootToken(); };
    // Copied into three closures, which read or change the update settings at the time they are
    // called.
    const auto updates = services_.applicationServices()->updates;
    environment.updates.isConfigured = [updates] { return updates->isConfigured(); };
    environment.updates.autoUpdatesEnabled = [updates] { return updates->autoUpdatesEnabled.get(); };
    environment.updates.setAutoUpdatesEnabled = [updates](bool enabled) { updates->setAutoUpdatesEnabled(enabled); };
    if (context_.app.hasDisplay()) {
        // Assigned only with a display; without one the scheduler still runs but has no function
        // for opening a popup.
        environment.show = [this](std::optional<WelcomePopupScheduler::UpdateOptIn> optIn, std::function<void()> onDismiss) {
            auto controller = std::make_shared<WelcomePopupController>();
            // Lets the dismiss closure name its own controller without owning it. An owning
            // capture would form a cycle, and the popup would stay in memory after the member let
            // go.
            const std::weak_ptr<WelcomePopupController> weak = controller;
            controller->onDismiss = [this, weak, onDismiss = std::move(onDismiss)] {
                if (onDismiss) onDismiss();
                // Released once the close that asked has returned.
                context_.mainQueue->post([this, weak] {
                    // Releases the popup only if it is still the stored one. When a newer popup
                    // has replaced it, lock() gives the old pointer or null, neither matches, and
                    // the newer one is kept.
                    if (welcomePopupWindow_ && welcomePopupWindow_ == weak.lock()) welcomePopupWindow_.reset();
                });
            };
            // Shown through the local owner first and stored afterwards. Storing it replaces the
            // pointer to an earlier popup, if there was one.
            controller->show(std::move(optIn));
            welcomePopupWindow_ = std::move(controller);
        };
    }
    // The member keeps the scheduler alive beyond this call, until closeWelcomePopup drops it.
    welcomePopup_ = std::make_shared<WelcomePopupScheduler>(std::move(environment));
    welcomePopup_->maybeShowWelcomePopup();
}

// Compares the wish with the presence of a controller. Asking for false when there is none returns
// at once, so the else branch can use the pointer without a test.
void AppWindows::setStatusItemShown(bool shown) {
    if (shown == static_cast<bool>(statusBarController_)) return;
    if (shown) {
        statusBarController_ = makeStatusBarController();
    } else {
        // The controller takes itself down first and is destroyed second; the reset pointer then
        // tells the other methods that the item is gone.
        statusBarController_->tearDown();
        statusBarController_.reset();
    }
    context_.log.info("menu-bar item {}", shown ? "shown" : "removed");
    // Comes after the change because the popover's state is read from the new controller, or
    // counts as hidden when there is none.
    updatePollingState();
    if (reachability_) reachability_->evaluate();
}

// Collects what is visible now and passes it on, so callers need not say what changed. It does
// nothing while polling does not follow presence. Past that test the dashboard controller is used
// without a check, so it must exist before polling begins to follow.
void AppWindows::updatePollingState() {
    if (!readings_.pollingFollowsPresence()) return;
    PollingState::Presence presence;
    presence.popoverShown = statusBarController_ && statusBarController_->popoverController().isShown();
    // The activity object gets the popover's state too, from the same value, so it and the polling
    // decision agree within one update.
    context_.activity->setPopoverShown(presence.popoverShown);
    presence.dashboardOnScreen = dashboardWindowController_->isWindowOnScreen();
    // Describes the application as a whole: it is active when one of its windows has the focus,
    // whichever that is.
    presence.applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    readings_.updatePollingState(presence);
}

// Called for the dashboard's strip and again for the status item's, with a new struct and lid
// reader per call over the same simulated machine.
BatteryControlStripController::Sources AppWindows::batteryControlStripSources() const {
    BatteryControlStripController::Sources sources;
    sources.clock = mac_.mac()->clock();
    sources.mainQueue = context_.mainQueue;
    sources.helper = BatteryControlStripController::HelperSource::of(batteryControl_.helper());
    sources.sandboxEnabled = [sandbox = SandboxConfig::shared()] { return sandbox->values().enabled; };
    sources.lid = std::make_shared<SimulatedMachineLidState>(mac_.mac());
    sources.displays = batteryControl_.displayProbe();
    // Takes a snapshot per call, so flipping the setting works without remaking the strip.
    sources.clamshellDischargeSwitch = [settings = &context_.settings] {
        return settings->settings.snapshot()->experimentalClamshellDischarge();
    };
    return sources;
}

// Holds the services that the card and the popover have in common, which keeps the two showing the
// same charge-limit state. Fields that only the popover uses are left at their defaults here and
// set in makeStatusBarController.
PopoverServices AppWindows::chargeLimitCardServices() const {
    const auto& mac = mac_.mac();
    const auto& chargeLimit = batteryControl_.chargeLimit();
    PopoverServices services;
    services.chargeGateReader = chargeLimit.gate;
    services.chargeLimitInferrer = chargeLimit.inferrer;
    services.chargeLimitConflictDetector = chargeLimit.conflicts;
    services.helperManager = batteryControl_.helper();
    services.macHealth = MacOSBatteryHealthProvider::shared().shared_from_this();
    services.sandbox = SandboxConfig::shared();
    services.mainQueue = context_.mainQueue;
    services.clock = mac->clock();
    services.chargeLimitAvailability = mac_.chargeLimitAvailability();
    services.batteryControlAvailable = mac_.batteryControlAvailableCheck();
    // The simulated Mac's workspace stands in for the system's; while the sandbox drives the
    // readings, charge-to-full opens nothing.
    services.urls = std::make_shared<SimulatedUrlOpener>(mac);
    services.applications = std::make_shared<SimulatedAppLocator>(mac);
    const auto batterySettings = std::make_shared<ChargeLimitController>(
        services.urls, [sandbox = services.sandbox] { return sandbox->values().enabled; }, mac_.systemInfo());
    // This closure and the next keep the controller alive between them, as it has no other owner
    // once the function returns.
    services.openBatterySettings = [batterySettings] { return batterySettings->openSystemBatterySettings(); };
    services.chargeToFullNow = [batterySettings] { return batterySettings->openChargeToFullNow(); };
    return services;
}

// Connects a new item completely, from icon to callbacks, so it can be called again after an item
// was removed. It does not set statusBarController_; the callers do that with the result.
std::unique_ptr<StatusBarController> AppWindows::makeStatusBarController() {
    auto iconHost = std::make_unique<QtStatusItemHost>();
    // Kept because iconHost is empty after the move below, while the accessible view can be set
    // only once the controller and its icon view exist.
    QtStatusItemHost& host = *iconHost;
    PopoverServices services = chargeLimitCardServices();
    services.background = context_.backgroundPool;
    services.screen = std::make_shared<QtScreenInfo>();
    // Copies the metadata pointer as it is now, so the reading services must have set it up first.
    // A null pointer yields an empty description instead of a failure.
    services.describeProcess = [metadata = readings_.attribution().metadata](std::string_view name) {
        return metadata ? metadata->describe(name) : std::string();
    };
    services.macModel = [models = mac_.macModels()] { return models->current(); };
    services.bluetoothBatteries = [bluetooth = mac_.bluetoothBatteries()] { return bluetooth->batteryByName(); };
    services.settingsPanel = settingsPanelServices();
    services.makeSettingsPanel = SettingsView::factory();
    services.makeBatteryControlStrip = makeBatteryControlStripFactory(batteryControlStripSources());
    // Both the services and the icon host are moved in, so neither local is of use afterwards; the
    // host is reached through the reference.
    auto controller = std::make_unique<StatusBarController>(
        readings_.viewModel(), std::move(services), std::move(iconHost),
        StatusBarController::Environment{context_.settings, UserDefaults::standard(), context_.notifications, {}});
    // The icon view carries the item's accessible name and value and announces new values.
    host.setAccessibleView(&controller->iconView());
    // The commands are added to this particular window, so the step is repeated whenever an item
    // is rebuilt.
    context_.app.commands().addTo(controller->popoverController().window());
    controller->onOpenDashboard = context_.onMain([this] { showDashboard(); });
    // Shared by the toggle and the close callback. The toggle's argument can be dropped because
    // updatePollingState reads the popover's state itself.
    const auto update = context_.onMain([this] { updatePollingState(); });
    controller->onPopoverToggled = [update](bool) { update(); };
    // Closing by a click elsewhere does not go through the toggle.
    controller->popoverController().onClosed = update;
    // A tray that appears or goes changes what a person can reach.
    controller->onReachabilityChanged = [evaluate = context_.onMain([this] {
                                             // The item can be built before keepWithinReach runs,
                                             // and without a display there is nothing to evaluate,
                                             // so the pointer is tested at the time of the call.
                                             if (reachability_) reachability_->evaluate();
                                         })](bool) { evaluate(); };
    return controller;
}

// Drops this object's hold on the scheduler before the popup itself. A release already posted by
// onDismiss then finds the member null and does nothing.
void AppWindows::closeWelcomePopup() {
    welcomePopup_.reset();
    welcomePopupWindow_.reset();
}

// Navigation and reachability go first because their closures read statusBarController_ and they
// hold the dashboard's address. The status item follows; its callbacks test reachability_, which
// is null by then. The dashboard is not released here but stays until this object is destroyed.
void AppWindows::tearDown() {
    navigation_.reset();
    reachability_.reset();
    statusBarController_.reset();
}

}  // namespace pelmox
