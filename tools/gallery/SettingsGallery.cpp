/*
 * Builds gallery pages of the settings panel, each posed in one state by substitute services. An
 * entry holds a PageSetup by value, and its factory turns that into a SettingsPage when the
 * gallery asks for the widget. The page writes the settings and fills the services first, then
 * creates the SettingsView over them, and last triggers the poses that need a live view, such as
 * the uninstall or the failed enable. Scrolling to a card waits until the page is shown. Pages
 * write into the workspace's own settings and defaults, so the changes reach whatever else reads
 * that workspace.
 */
#include "SettingsGallery.h"

#include <memory>
#include <system_error>

#include <QMetaObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "Models/Settings/DevMode.h"
#include "Views/Shared/QtMainQueue.h"
#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Desktop/EventStore.h"
#include "Platform/Desktop/Notifier.h"
#include "Platform/Files/Paths.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/MCP/MCPServer.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Settings/BatteryControlSettingsController.h"
#include "Views/Settings/BatteryControlSettingsView.h"
#include "Views/Settings/SettingsView.h"

namespace pelmox::gallery {
namespace {

// A calendar whose access the person denied.
class DeniedCalendar final : public EventStore {
  public:
    // Access stays denied even after a request: the completion runs inside the call with false, so
    // no system dialog is involved.
    EventAuthorizationStatus authorizationStatus() const override { return EventAuthorizationStatus::denied; }
    void requestFullAccess(std::function<void(bool)> completion) override { completion(false); }
    std::vector<CalendarEvent> events(WallTime, WallTime) const override { return {}; }
    Subscription observeChanges(std::function<void()>) override { return {}; }
};

// Notifications the person turned off.
class DeniedNotifier final : public Notifier {
  public:
    void setDelegate(std::weak_ptr<NotificationDelegate>) override {}
    NotificationAuthorizationStatus authorizationStatus() const override { return NotificationAuthorizationStatus::denied; }
    void requestAuthorization(std::function<void(bool)> completion) override { completion(false); }
    std::vector<NotificationCategory> categories() const override { return {}; }
    void setCategories(std::vector<NotificationCategory>) override {}
    void add(NotificationRequest, std::function<void(std::optional<std::string>)> completion) override {
        completion(std::nullopt);
    }
    void removeDelivered(const std::vector<std::string>&) override {}
};

// The helper as the battery-control block sees it.
enum class HelperPose { none, disabled, awaitingApproval, failedEnable, connecting };

// A service management whose helper is never registered: the block's states come from the
// status the page sets.
class UnregisteredService final : public HelperServiceController {
  public:
    // Stays notRegistered whatever calls come first, as registering and unregistering do nothing.
    HelperServiceStatus status() override { return HelperServiceStatus::notRegistered; }
    void registerService() override {}
    void unregisterService() override {}
};

// Creates a manager without a working connection, then overwrites its observable state to match
// the pose. Only awaitingApproval and connecting are set by hand; disabled and failedEnable keep
// the state create() leaves, and the page later flips the switch for failedEnable. The settings
// are passed by pointer, so the workspace must outlive the manager.
std::shared_ptr<HelperManager> posedHelper(GalleryWorkspace& workspace, HelperPose pose) {
    HelperManager::Environment environment;
    environment.mainQueue = workspace.popoverServices().mainQueue;
    if (!environment.mainQueue) environment.mainQueue = std::make_shared<QtMainQueue>();
    environment.clock = Clock::system();
    environment.settings = &workspace.settings();
    environment.notifications = &NotificationCenter::shared();
    // A null link each time, so even an enabled or connecting helper has nothing to talk to.
    environment.makeConnection = [] { return std::shared_ptr<HelperLink>(); };
    // The failed enable of the error page: a Mac without battery control.
    environment.batteryControlAvailable = [pose] { return pose != HelperPose::failedEnable; };
    HelperManager::Options options;
    options.serviceFactory = [] { return std::make_shared<UnregisteredService>(); };
    auto manager = HelperManager::create(std::move(environment), std::move(options));
    // The status is written over the new manager because the service reports notRegistered and
    // would not lead to this state.
    if (pose == HelperPose::awaitingApproval) manager->status.set(HelperStatus::requiresApproval());
    if (pose == HelperPose::connecting) {
        manager->status.set(HelperStatus::enabled());
        manager->isConnecting.set(true);
    }
    return manager;
}

// What one page shows. The entries fill it by position, so reordering the fields would silently
// pose the wrong state: {false, false, "batteryControl", 420, false, false, false,
// HelperPose::disabled} sets the height to 420, leaves powerRules, database and uninstalling off,
// and picks the helper pose.
struct PageSetup {
    bool developerMode = false;
    bool calendarDenied = false;
    // An anchor id of the view or, failing that, a widget's object name; empty means no scrolling.
    std::optional<std::string> jumpTo;
    int height = 640;
    bool powerRules = false;   // three rules, notifications denied
    bool database = false;     // a history file, for the Data row
    bool uninstalling = false; // the cover of a running uninstall
    HelperPose helper = HelperPose::none;  // none: no battery-control block
    // The MCP server switched on, and what the server reports: listening, or its start failed.
    std::optional<MCPServer::Snapshot> mcpServer = std::nullopt;
};

// Replaces the stored rule list instead of adding to it, so the page has exactly three rules
// however often it is built. The first rule keeps the defaults of LowPowerRule.
void addPowerRules(SettingsManager& settings) {
    settings.settings.modify([](PelmoxSettings& record) {
        LowPowerRule battery;
        LowPowerRule app;
        app.kind = LowPowerRule::Kind::appLaunch;
        app.bundleID = "com.example.render";
        app.displayName = "Render Studio";
        LowPowerRule hot;
        hot.kind = LowPowerRule::Kind::batteryHot;
        hot.enabled = false;
        record.lowPowerRules = {battery, app, hot};
    });
}

// The panel as the dashboard's sheet holds it, with what it reads kept alongside it.
class SettingsPage final : public QWidget {
  public:
    // The order matters: settings, defaults and services are prepared before the SettingsView is
    // constructed from them, so the view starts in the posed state. The actions at the end need
    // the view to exist.
    SettingsPage(GalleryWorkspace& workspace, const PageSetup& setup)
        : devMode_(workspace.defaults()), jumpTo_(setup.jumpTo) {
        devMode_.setEnabled(setup.developerMode);
        auto services = std::make_shared<SettingsPanelServices>();
        services->background = std::make_shared<InlineExecutor>();
        services->info = {"1.4.0", "212", {}, {}};
        services->systemOffersChargeLimit = [] { return true; };
        if (setup.helper != HelperPose::none) {
            helper_ = posedHelper(workspace, setup.helper);
            services->helper = helper_;
            // The panel is told that battery control is available for every pose, while the
            // manager of failedEnable has an environment that says it is not.
            services->batteryControlAvailable = [] { return true; };
            workspace.settings().settings.modify([](PelmoxSettings& record) {
                record.experimentalClamshellDischargeStored = true;
                record.heatProtectionThresholdC = 40;
            });
        }
        if (setup.calendarDenied) {
            services->calendar = std::make_shared<DeniedCalendar>();
            workspace.settings().settings.modify([](PelmoxSettings& record) {
                record.calendarPredictionEnabled = true;
                record.showCarbonFootprint = true;
            });
        }
        if (setup.powerRules) {
            services->notifier = std::make_shared<DeniedNotifier>();
            addPowerRules(workspace.settings());
        }
        if (setup.mcpServer) {
            // The page needs both halves to be consistent: the stored switch is on, and the
            // snapshot says how the server is doing. The lambda keeps its own copy of the
            // snapshot, as setup is only a reference to the caller's value.
            workspace.defaults().set(MCPServer::enabledKey, true);
            services->mcpServer = [server = *setup.mcpServer] { return std::optional(server); };
        }
        services->mcpBridgePath = "/Applications/Pelmox/bin/pelmox-mcp";
        services->defaults = &workspace.defaults();
        if (setup.database) {
            // The history file lives under the page's temporary folder, apart from any real
            // history. The page and the service lambda share ownership of the database.
            database_ = std::make_shared<PelmoxDatabase>(Paths::underRoot(dir_.path().toStdString()));
            services->database = [database = database_] { return database; };
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new SettingsView({workspace.settings(), &devMode_, NotificationCenter::shared(), services,
                                  workspace.popoverServices().mainQueue},
                                 std::nullopt, [] {}, this);
        layout->addWidget(view_);
        setFixedSize(440, setup.height);
        if (setup.uninstalling) view_->controller().uninstall();
        if (setup.helper == HelperPose::failedEnable) {
            // The error comes from an actual attempt: switching on meets the environment that
            // reports no battery control. The pane is found by object name, and if it is absent or
            // of another type the switch is left alone.
            if (auto* pane = dynamic_cast<BatteryControlSettingsView*>(view_->findChild<QWidget*>(QStringLiteral("BatteryControlSettings")))) pane->model().setSwitch(true);
        }
    }

  protected:
    // Jumps on each show, not just the first. The scroll is queued twice: the inner call is posted
    // only when the outer one runs, behind events already waiting by then, such as layout
    // requests. Scrolling directly here could measure positions before the layout has settled.
    // With the page as context, a pending call is dropped if the page is destroyed first.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!jumpTo_) return;
        // Once the list has its final layout: straight to the card, as the scroll ends.
        QMetaObject::invokeMethod(this, [this] {
            QMetaObject::invokeMethod(this, [this] {
                QWidget* anchor = view_->anchor(*jumpTo_);
                // A card without a view id: by its body's name.
                if (!anchor) anchor = view_->findChild<QWidget*>(QString::fromStdString(*jumpTo_));
                if (anchor) {
                    // mapTo gives the card's top in the coordinates of the scrolled content, so
                    // the value does not depend on the present scroll position. The scroll bar
                    // clamps it: a card at 2000 with a maximum of 1700 leaves the list at 1700,
                    // the card 300 below the top edge.
                    QScrollArea& area = view_->scrollArea();
                    area.verticalScrollBar()->setValue(anchor->mapTo(area.widget(), QPoint()).y());
                }
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

  private:
    QTemporaryDir dir_;
    std::shared_ptr<HelperManager> helper_;
    std::shared_ptr<PelmoxDatabase> database_;
    // Constructed from the workspace's defaults, then set to the setup's choice in the
    // constructor, so a mode stored earlier does not decide what the page shows.
    DevMode devMode_;
    std::optional<std::string> jumpTo_;
    SettingsView* view_ = nullptr;
};

// A page at the MCP card with the given server report: {true, nullopt} poses a listening server,
// {false, address_in_use} a failed start.
PageSetup mcpPage(MCPServer::Snapshot server) {
    PageSetup setup{false, false, "mcp", 640};
    setup.mcpServer = server;
    return setup;
}

// Captures the setup by value, so the widget can be built long after this call and more than once.
// Each build gives a new page owned by the caller.
GalleryEntry page(std::string name, std::string description, PageSetup setup) {
    return {std::move(name), std::move(description), 1,
            [setup](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                return std::make_unique<SettingsPage>(workspace, setup);
            }};
}

}  // namespace

// In these positional setups, empty braces in third place mean no jump, and the two trailing trues
// of settings-power-rules turn on powerRules and database.
std::vector<GalleryEntry> settingsEntries() {
    return {
        page("settings-defaults", "The settings panel with the default settings, its whole list", {false, false, {}, 1500}),
        page("settings-developer", "The settings panel in developer mode (every menu-bar style, the developer rows)",
             {true, false, {}, 640}),
        page("settings-mcp", "The settings panel scrolled to the MCP Server card, the server off",
             {false, false, "mcp", 640}),
        page("settings-mcp-running", "The MCP Server card while the server listens on 127.0.0.1:8473",
             mcpPage(MCPServer::Snapshot{true, std::nullopt})),
        page("settings-mcp-failed", "The MCP Server card after the server failed to start (its port taken)",
             mcpPage(MCPServer::Snapshot{false, std::make_error_code(std::errc::address_in_use)})),
        page("settings-calendar-denied", "Insights with calendar prediction on and calendar access denied",
             {false, true, {}, 1500}),
        page("settings-power-rules", "Power Rules with three rules while notifications are denied, and the Data card",
             {false, false, "PowerRulesSettings", 640, true, true}),
        page("settings-data-history", "The Data & History export card", {false, false, "dataHistory", 640}),
        page("settings-advanced", "The Advanced card with the diagnostics row, Debug Mode and the footer",
             {false, false, "diagnostics", 640}),
        page("settings-battery-control-disabled", "The battery-control block with the helper off",
             {false, false, "batteryControl", 420, false, false, false, HelperPose::disabled}),
        page("settings-battery-control-approval",
             "The battery-control block awaiting approval: the tuning rows, the lid-closed warning, the remove button",
             {false, false, "batteryControl", 900, false, false, false, HelperPose::awaitingApproval}),
        page("settings-battery-control-error",
             "The battery-control block after a failed enable: the banner, the error status with its repair buttons",
             {false, false, "batteryControl", 480, false, false, false, HelperPose::failedEnable}),
        page("settings-battery-control-connecting", "The battery-control block while the helper connects (Try Again)",
             {false, false, "batteryControl", 900, false, false, false, HelperPose::connecting}),
        page("settings-uninstalling", "The panel covered while the uninstall runs", {false, false, "diagnostics", 640,
                                                                                       false, false, true}),
    };
}

}  // namespace pelmox::gallery
