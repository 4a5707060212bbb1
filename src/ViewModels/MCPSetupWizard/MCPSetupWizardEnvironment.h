#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Services/MCP/MCPServer.h"
#include "ViewModels/Settings/MCPServerStatus.h"

namespace pelmox {

class BackgroundExecutor;
class MCPClientConfigurator;
class NotificationCenter;
class Pasteboard;
class UserDefaults;

// What the MCP set-up wizard works with; the application's objects outlive the wizard.
struct MCPSetupWizardEnvironment {
    UserDefaults& defaults;              // the server switch and its port
    NotificationCenter& notifications;   // the switch's and the server's notifications
    std::shared_ptr<MainQueue> mainQueue;                  // never null
    std::shared_ptr<Clock> clock;                          // the copy confirmations; never null
    std::shared_ptr<Pasteboard> pasteboard;                // null: nothing is copied
    std::shared_ptr<const MCPClientConfigurator> writer;  // the assistants' entries; never null
    std::shared_ptr<BackgroundExecutor> worker;            // where the writer runs; never null
    // The live server's state; empty: MCPServer::active()'s.
    std::function<std::optional<MCPServer::Snapshot>()> server;
};

// Posted whenever the server starts, stops or fails.
inline constexpr const char* mcpServerStateChangedNotification = MCPServer::stateChangedNotification;

// The live server's state as `environment` reads it.
std::optional<MCPServer::Snapshot> serverSnapshot(const MCPSetupWizardEnvironment& environment);
// The server's status line with its switch `on`: the live state and the port it listens on.
MCPServerStatus serverStatus(const MCPSetupWizardEnvironment& environment, bool on);

}  // namespace pelmox
