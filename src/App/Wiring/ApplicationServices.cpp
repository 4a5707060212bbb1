/*
 * Assembles the update, login, diagnostic and uninstall services from one set of inputs. Each
 * helper fills an Environment and hands it over, putting in a default where an optional input is
 * null. The login configuration is worked out once and supplies the executable's path to the
 * diagnostics and the uninstaller as well, so all of them speak of the same program. The
 * uninstaller is made last because it shares the login manager made before it.
 */
#include "App/Wiring/ApplicationServices.h"

#include "Platform/Desktop/Trash.h"
#include "Platform/Files/Paths.h"
#include "Platform/Hardware/OperatingSystemDescription.h"
#include "Platform/Simulated/Desktop/SimulatedApplicationActivation.h"
#include "Platform/Simulated/Desktop/SimulatedNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedUpdater.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/MCP/MCPClientConfigRemoval.h"

namespace pelmox {
namespace {

// Uninstalling hands charging back and unregisters the helper through the helper manager.
class HelperManagerRemoval final : public HelperRemoval {
public:
    // Adapts the helper manager to the interface the uninstaller expects. It shares ownership, so
    // the manager stays alive as long as the uninstaller can call it.
    explicit HelperManagerRemoval(std::shared_ptr<HelperManager> helper) : helper_(std::move(helper)) {}
    Task<void> disable() override {
        // The task is kept in a named local, which lives in the coroutine's frame until the wait
        // is over.
        auto disabling = helper_->disable();
        co_await disabling;
    }

private:
    std::shared_ptr<HelperManager> helper_;
};

std::shared_ptr<UpdateController> makeUpdateController(const ApplicationServicesInputs& inputs) {
    UpdateController::Environment environment;
    // Nothing is downloaded or installed on this system: the updater only ever answers checks.
    environment.updater = std::make_shared<SimulatedUpdater>();
    // A notifier passed in wins; the simulated one is made only when there is none.
    environment.notifier = inputs.notifier ? inputs.notifier : std::make_shared<SimulatedNotifier>();
    environment.activation = std::make_shared<SimulatedApplicationActivation>();
    environment.mainQueue = inputs.mainQueue;
    environment.clock = Clock::system();
    // A plain pointer, as is `notifications` below: the controller does not own them, so both must
    // outlive it.
    environment.settings = inputs.settings;
    environment.notifications = inputs.notifications;
    environment.info = ApplicationInfo::current();
    return UpdateController::create(std::move(environment));
}

std::shared_ptr<DiagnosticLogExporter> makeDiagnostics(const Paths& paths, const ApplicationServicesInputs& inputs,
                                                       const std::filesystem::path& executable) {
    DiagnosticLogExporter::Environment environment;
    // The log tool is looked for in the program's own folder: for /opt/pelmox/bin/pelmox the path
    // is /opt/pelmox/bin/pelmox-log.
    environment.logTool = executable.parent_path() / "pelmox-log";
    environment.inProcessLog = inputs.inProcessLog;
    environment.crashFolder = paths.crashReportDir();
    environment.supportFolder = paths.diagnosticsDir();
    environment.clock = Clock::system();
    environment.info = ApplicationInfo::current();
    environment.system = OperatingSystemDescription::current();
    environment.pasteboard = inputs.pasteboard;
    // No compose service here: the report goes on the clipboard and a mail link opens.
    environment.urls = inputs.urls;
    return std::make_shared<DiagnosticLogExporter>(std::move(environment));
}

std::shared_ptr<UninstallService> makeUninstall(const Paths& paths, const ApplicationServicesInputs& inputs,
                                                const LaunchAtLoginManager::Configuration& login,
                                                std::shared_ptr<LaunchAtLoginManager> launchAtLogin) {
    UninstallService::Environment environment;
    environment.mainQueue = inputs.mainQueue;
    // With no helper the field stays null, which tells the uninstaller there is nothing to
    // disable. Wrapping a null manager instead would crash in disable().
    if (inputs.helper) environment.helper = std::make_shared<HelperManagerRemoval>(inputs.helper);
    environment.loginItem = std::move(launchAtLogin);
    environment.assistants = std::make_shared<MCPClientConfigRemoval>(
        MCPClientConfigurator(paths.home, MCPClientConfigurator::bridgeBesideExecutable(), paths.configHome));
    environment.defaults = inputs.defaults;
    environment.trash = std::make_shared<FreedesktopTrash>(paths.dataHome, Clock::system());
    // Executable and install roots come from the login configuration even when the caller supplied
    // its own login manager.
    environment.executable = login.executable;
    environment.installRoots = login.installRoots;
    environment.paths = paths;
    return std::make_shared<UninstallService>(std::move(environment));
}

}  // namespace

// Requires the settings, defaults and notification pointers in `inputs` to be set and to outlive
// the result.
std::unique_ptr<ApplicationServices> makeApplicationServices(const Paths& paths, ApplicationServicesInputs inputs) {
    auto services = std::make_unique<ApplicationServices>();
    services->mainQueue = inputs.mainQueue;
    services->updates = makeUpdateController(inputs);
    // Computed even when a login manager is passed in, since the diagnostics and the uninstaller
    // need its paths.
    const auto login = LaunchAtLoginManager::forCurrentProcess(paths);
    services->launchAtLogin =
        inputs.launchAtLogin ? inputs.launchAtLogin : std::make_shared<LaunchAtLoginManager>(login, inputs.defaults);
    services->diagnostics = makeDiagnostics(paths, inputs, login.executable);
    // Passes the manager chosen above, so uninstalling acts on the same login item object the rest
    // of the program uses.
    services->uninstall = makeUninstall(paths, inputs, login, services->launchAtLogin);
    return services;
}

}  // namespace pelmox
