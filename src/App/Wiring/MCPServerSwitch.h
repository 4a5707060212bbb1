#pragma once

#include <memory>

#include "Platform/Concurrency/Signal.h"
#include "Platform/Files/Paths.h"
#include "Services/MCP/MCPServer.h"

namespace pelmox {

class CarbonFootprintService;
class MainQueue;
class NotificationCenter;
class PowerViewModel;
class SettingsManager;
class UserDefaults;

// The MCP server as the application runs it: made once at launch over the view model and the
// carbon service, and started or stopped by the user default "Pelmox.mcpServerEnabled" (off
// unless set): at once, and again whenever the notification of that name arrives (posted by
// whoever changes the switch). Main thread only; `viewModel`, `settings` and `defaults` must
// outlive it.
class MCPServerSwitch {
public:
    struct Environment {
        std::shared_ptr<MainQueue> mainQueue;  // required
        Paths paths;
        UserDefaults* defaults = nullptr;             // null: UserDefaults::standard()
        NotificationCenter* notifications = nullptr;  // null: NotificationCenter::shared()
        std::shared_ptr<BatteryControlCommands> commands;  // null: battery tools unavailable
    };

    MCPServerSwitch(const PowerViewModel& viewModel, std::shared_ptr<CarbonFootprintService> carbonService,
                    SettingsManager& settings, Environment environment);

    // Starts the server on the preferred port when the switch is on, stops it when it is off.
    void apply();
    // Sleep and termination: stops whatever the switch says.
    void stop() { server_.stop(); }

    MCPServer& server() { return server_; }

private:
    UserDefaults& defaults_;
    MCPServer server_;
    Subscription switchObserver_;
};

}  // namespace pelmox
