#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Settings/MCPServerStatus.h"
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

class NotificationCenter;
class Pasteboard;
class UserDefaults;

// The MCP Server card of the settings panel: the server switch, the server's status, the two
// ways an assistant reaches the server (the HTTP endpoint and the stdio bridge) to copy, and the
// set-up wizard. The card never starts or stops the server: it writes the user default
// "Pelmox.mcpServerEnabled" and posts the notification of that name, which the application's
// server switch follows; the server's own state notifications make the status be read again.
//
// Made with the panel; its subscriptions live as long as it. Main thread only.
class MCPSettingsController {
public:
    static constexpr Duration copyFeedback = std::chrono::milliseconds(1500);
    static constexpr const char* description =
        "Expose Pelmox's live power, battery, energy history, and battery controls to any MCP-aware AI assistant "
        "over a local-only connection.";

    struct Environment {
        UserDefaults& defaults;
        NotificationCenter& notifications;
        std::shared_ptr<MainQueue> mainQueue;  // never null
        std::shared_ptr<Clock> clock;          // never null
        std::shared_ptr<Pasteboard> pasteboard;  // null: nothing is copied
        // The live server's state; empty: MCPServer::active()'s.
        std::function<std::optional<MCPServer::Snapshot>()> server;
        std::filesystem::path bridgePath;  // the `pelmox-mcp` program assistants start
    };

    explicit MCPSettingsController(Environment environment);
    MCPSettingsController(const MCPSettingsController&) = delete;
    MCPSettingsController& operator=(const MCPSettingsController&) = delete;

    // The switch, the status or the copy mark changed.
    Signal<> changed;

    bool enabled() const { return enabled_; }
    // A person's flip of the switch: the card's copy, the user default, then the notification.
    void setEnabled(bool on);
    MCPServerStatus status() const;

    // "http://127.0.0.1:<port>/mcp" and the bridge's path, shown while the switch is on.
    std::string endpoint() const;
    std::string bridgePath() const { return env_.bridgePath.string(); }

    // Puts `text` on the pasteboard and marks the row `label` as copied for 1.5 s; a later copy
    // of another row moves the mark, and only the deadline of the label still marked clears it.
    void copy(const std::string& text, const std::string& label);
    const std::optional<std::string>& copiedLabel() const { return copied_.text(); }

    // Asks the application for the MCP set-up wizard.
    void launchWizard();

private:
    Environment env_;
    bool enabled_ = false;
    TransientMessage copied_;
    Subscription switchObserver_;
    Subscription stateObserver_;
    Subscription copiedObserver_;
};

}  // namespace pelmox
