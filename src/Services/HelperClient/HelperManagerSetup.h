#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Simulated/SimulatedHelperService.h"
#include "Platform/System/CommandRunner.h"
#include "Services/HelperClient/HelperDaemonController.h"
#include "Services/HelperClient/HelperManager.h"

namespace pelmox {

class AppLocator;
class ExternalDisplayProbe;

// The simulated platform behind the helper manager: the service management with its
// on-demand development daemon, and launchctl as that service answers it.
struct SimulatedHelperPlatform {
    std::shared_ptr<SimulatedHelperService> service;
    std::shared_ptr<SimulatedCommandRunner> commands;
    // The installed system daemon's socket; none: the development daemon, started on demand.
    std::optional<std::filesystem::path> systemSocket;

    static SimulatedHelperPlatform make(SimulatedHelperService::Config config);
    // The application's: the system daemon (run as root) when it is installed, its config file
    // and its socket both present, unless the development daemon is asked for; else the
    // development daemon of this user.
    static SimulatedHelperPlatform forPaths(const Paths& paths);
    static bool systemHelperInstalled(const Paths& paths);

    // Fresh daemon controllers (with the refusal rules) over the service.
    std::function<std::shared_ptr<HelperServiceController>()> serviceFactory(HelperDaemonController::Checks checks) const;
    // Fresh links to the system daemon, trusted as root, or to the development daemon, trusted
    // as this user and started on demand.
    std::function<std::shared_ptr<HelperLink>()> connectionFactory() const;
};

// What the application hands the manager from its other services; empty members take the
// manager's defaults.
struct HelperManagerInputs {
    std::function<bool()> batteryControlAvailable;
    std::function<std::optional<int>()> macOSChargeLimit;
    std::shared_ptr<const AppLocator> applications;
    std::function<void()> openLoginItemsSettings;
    std::shared_ptr<ExternalDisplayProbe> displays;
    std::shared_ptr<LoginItemControl> loginItem;
};

// The helper manager as the application runs it: on `platform`, with the build's signing team,
// the running program's code hash, and the launchd override probe and repair through the
// platform's launchctl.
std::shared_ptr<HelperManager> makeHelperManager(const SimulatedHelperPlatform& platform, HelperManagerInputs inputs,
                                                 std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Clock> clock,
                                                 SettingsManager& settings, NotificationCenter& notifications,
                                                 HelperDaemonController::Checks checks = HelperDaemonController::liveChecks());

}  // namespace pelmox
