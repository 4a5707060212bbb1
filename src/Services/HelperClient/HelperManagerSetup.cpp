/*
 * Builds the helper manager's surroundings on a simulated service and wires them into its
 * environment and options. A platform is made first; its factories then give the manager a new
 * controller or link at each call, all over the same shared service. The launchctl handlers read
 * and clear the override flag of that service, so a repair shows in the next probe. The link goes
 * either to an installed daemon's socket or to a development daemon that the service starts on
 * demand.
 */
#include "Services/HelperClient/HelperManagerSetup.h"

#include <sys/stat.h>

#include "Platform/Files/Paths.h"
#include "Services/HelperClient/HelperIdentity.h"
#include "Services/HelperClient/HelperSocketLink.h"
#include "Services/HelperClient/LaunchdOverride.h"

namespace pelmox {

SimulatedHelperPlatform SimulatedHelperPlatform::make(SimulatedHelperService::Config config) {
    SimulatedHelperPlatform platform;
    platform.service = std::make_shared<SimulatedHelperService>(std::move(config));
    platform.commands = std::make_shared<SimulatedCommandRunner>();
    // The handlers hold the service weakly, so the command runner does not keep it alive. Once it
    // is gone, the probe lists nothing and the repair still exits with 0.
    const std::weak_ptr<SimulatedHelperService> weak = platform.service;
    platform.commands->setHandler(LaunchdOverride::probeCommand(), [weak] {
        // With the override set, the label gets its own line between the braces; without it the
        // list is empty.
        std::string output = "disabled services = {\n";
        if (auto service = weak.lock(); service && service->launchdDisableOverride()) {
            output += std::string("\t\"") + LaunchdOverride::label + "\" => disabled\n";
        }
        return SimulatedCommandRunner::exited(0, output + "}\n");
    });
    platform.commands->setHandler(LaunchdOverride::repairCommand(), [weak] {
        if (auto service = weak.lock()) service->setLaunchdDisableOverride(false);
        return SimulatedCommandRunner::exited(0);
    });
    return platform;
}

std::function<std::shared_ptr<HelperServiceController>()> SimulatedHelperPlatform::serviceFactory(
    HelperDaemonController::Checks checks) const {
    return [service = service, checks = std::move(checks)] {
        // The checks are copied, not moved, because the factory can be called many times.
        return std::make_shared<HelperDaemonController>(service->makeController(), checks);
    };
}

// The development request is cleared on a copy, so the answer tells what is installed even while
// the development daemon is asked for.
bool SimulatedHelperPlatform::systemHelperInstalled(const Paths& paths) {
    Paths installed = paths;
    installed.developmentHelperRequested = false;
    return installed.systemHelperInUse();
}

SimulatedHelperPlatform SimulatedHelperPlatform::forPaths(const Paths& paths) {
    auto platform = make(SimulatedHelperService::configFor(paths));
    // Only the link changes for a system daemon; registration and launchctl are still answered by
    // the simulated service.
    if (paths.systemHelperInUse()) platform.systemSocket = paths.helperSocket;
    return platform;
}

std::function<std::shared_ptr<HelperLink>()> SimulatedHelperPlatform::connectionFactory() const {
    if (systemSocket) {
        // This endpoint gets no start hook, and it accepts only a daemon running as uid 0.
        return [socket = *systemSocket] {
            HelperSocketLink::Endpoint endpoint;
            endpoint.socketPath = socket;
            endpoint.trustedDaemonUids = {0};
            return std::make_shared<HelperSocketLink>(std::move(endpoint));
        };
    }
    return [service = service] {
        HelperSocketLink::Endpoint endpoint;
        endpoint.socketPath = service->config().socketPath();
        endpoint.trustedDaemonUids = {service->config().uid};
        // The factory shares ownership of the service, but the start hook in each link does not.
        // If the service is gone, the hook returns false.
        const std::weak_ptr<SimulatedHelperService> weak = service;
        endpoint.startOnDemand = [weak] {
            auto started = weak.lock();
            return started && started->startDaemonIfNeeded();
        };
        return std::make_shared<HelperSocketLink>(std::move(endpoint));
    };
}

// The settings and notifications are kept as plain pointers, so both must outlive the manager. The
// platform need not: the factories and the launchd functions hold shared ownership of what they
// use.
std::shared_ptr<HelperManager> makeHelperManager(const SimulatedHelperPlatform& platform, HelperManagerInputs inputs,
                                                 std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Clock> clock,
                                                 SettingsManager& settings, NotificationCenter& notifications,
                                                 HelperDaemonController::Checks checks) {
    HelperManager::Environment env;
    env.mainQueue = std::move(mainQueue);
    env.clock = std::move(clock);
    env.settings = &settings;
    env.notifications = &notifications;
    env.makeConnection = platform.connectionFactory();
    env.batteryControlAvailable = std::move(inputs.batteryControlAvailable);
    env.currentBundleCDHash = [] { return HelperIdentity::currentBundleCDHash(); };
    env.openLoginItemsSettings = std::move(inputs.openLoginItemsSettings);
    env.applications = std::move(inputs.applications);
    env.displays = std::move(inputs.displays);
    env.loginItem = std::move(inputs.loginItem);

    HelperManager::Options options;
    options.macOSChargeLimitProbe = std::move(inputs.macOSChargeLimit);
    options.serviceFactory = platform.serviceFactory(std::move(checks));
    const std::shared_ptr<CommandRunner> commands = platform.commands;
    options.launchdOverrideProbe = [commands] { return LaunchdOverride::liveProbe(*commands); };
    // This call can block, which is why runOverrideRepair moves it off the main thread.
    options.launchdOverrideRepair = [commands] { return LaunchdOverride::clearWithAdminPrivileges(*commands); };
    options.teamIdentifier = HelperIdentity::bundleTeamIdentifier();
    return HelperManager::create(std::move(env), std::move(options));
}

}  // namespace pelmox
