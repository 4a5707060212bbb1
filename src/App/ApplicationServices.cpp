/*
 * Builds the update controller and the launch-at-login manager, then starts both in a separate
 * step. makeApplicationServices() only assembles them from the caller's settings, defaults and
 * notification centre; startAtLaunch() dereferences both pointers unchecked, so it needs a set of
 * services that came from there.
 */
#include "App/ApplicationServices.h"

#include "Platform/Paths.h"
#include "Platform/Simulated/SimulatedApplicationActivation.h"
#include "Platform/Simulated/SimulatedNotifier.h"
#include "Platform/Simulated/SimulatedUpdater.h"

namespace pelmox {
namespace {

std::shared_ptr<UpdateController> makeUpdateController(const std::shared_ptr<MainQueue>& mainQueue,
                                                       SettingsManager& settings,
                                                       NotificationCenter& notifications) {
    // Shared parts are owned through the environment, while `settings` and `notifications` go in
    // as plain addresses that the environment does not keep alive. It is moved into create(), so
    // every field has to be set before the return.
    UpdateController::Environment environment;
    // Nothing is downloaded or installed on this system: the updater only ever answers checks.
    environment.updater = std::make_shared<SimulatedUpdater>();
    environment.notifier = std::make_shared<SimulatedNotifier>();
    environment.activation = std::make_shared<SimulatedApplicationActivation>();
    environment.mainQueue = mainQueue;
    environment.clock = Clock::system();
    environment.settings = &settings;
    environment.notifications = &notifications;
    environment.info = ApplicationInfo::current();
    return UpdateController::create(std::move(environment));
}

}  // namespace

void ApplicationServices::startAtLaunch() {
    updates->bootstrap();
    launchAtLogin->registerAtLaunchUnlessUserDisabled();
}

std::unique_ptr<ApplicationServices> makeApplicationServices(const Paths& paths,
                                                             const std::shared_ptr<MainQueue>& mainQueue,
                                                             SettingsManager& settings, UserDefaults& defaults,
                                                             NotificationCenter& notifications) {
    auto services = std::make_unique<ApplicationServices>();
    services->updates = makeUpdateController(mainQueue, settings, notifications);
    // Only the address of `defaults` is handed on, so it must stay valid for as long as any holder
    // of this shared manager uses it.
    services->launchAtLogin =
        std::make_shared<LaunchAtLoginManager>(LaunchAtLoginManager::forCurrentProcess(paths), &defaults);
    return services;
}

}  // namespace pelmox
