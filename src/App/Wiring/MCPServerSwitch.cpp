/*
 * Ties the running state of an MCP server to one user default. The constructor fills in the null
 * members of its environment, builds the server and subscribes to the notification. It starts
 * nothing itself, so the first start needs a call to apply(). Each later notification is moved to
 * the main queue and ends in apply(), which reads the default afresh; the notification's own
 * content plays no part.
 */
#include "App/Wiring/MCPServerSwitch.h"

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

MCPServer::Environment serverEnvironment(const MCPServerSwitch::Environment& environment,
                                         SettingsManager& settings) {
    MCPServer::Environment server;
    server.mainQueue = environment.mainQueue;
    server.paths = environment.paths;
    server.defaults = environment.defaults;
    server.notifications = environment.notifications;
    // Looked up at each call, so a region changed later is seen without rebuilding the server.
    server.carbonRegion = [&settings] { return settings.settings.snapshot()->carbonRegion; };
    return server;
}

}  // namespace

MCPServerSwitch::MCPServerSwitch(const PowerViewModel& viewModel,
                                 std::shared_ptr<CarbonFootprintService> carbonService,
                                 SettingsManager& settings, Environment environment)
    : defaults_(environment.defaults ? *environment.defaults : UserDefaults::standard()),
      server_(&viewModel, std::move(carbonService),
              environment.commands ? environment.commands
                                   : std::make_shared<UnavailableBatteryControlCommands>(),
              serverEnvironment(environment, settings)) {
    NotificationCenter& notifications =
        environment.notifications ? *environment.notifications : NotificationCenter::shared();
    // The notification may be posted on any thread; the switch is read on the main thread.
    switchObserver_ = notifications.addObserver(
        MCPServer::enabledKey, [this, mainQueue = environment.mainQueue](const Notification&) {
            mainQueue->post([this] { apply(); });
        });
}

void MCPServerSwitch::apply() {
    // An unset default counts as off. The port is read again each time the switch is found on.
    if (defaults_.boolean(MCPServer::enabledKey).value_or(false)) {
        server_.start(MCPServer::currentPort(defaults_));
    } else {
        server_.stop();
    }
}

}  // namespace pelmox
