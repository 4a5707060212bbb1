#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Models/Settings/SettingsEnums.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"
#include "Services/MCP/BatteryControlCommands.h"
#include "Services/MCP/MCPHTTPTransport.h"
#include "Services/MCP/MCPToolRegistry.h"

namespace pelmox {

class CarbonFootprintService;
class MainQueue;
class NotificationCenter;
class PowerViewModel;
class UserDefaults;

// The local MCP server inside Pelmox: owns the tool registry and the loopback HTTP transport,
// starts and stops the transport, makes sure a bearer token is in force before the first
// request can be served, and publishes the two files the bridge reads (Paths::mcpEndpointFile,
// Paths::mcpTokenFile). The port actually bound is remembered as the preferred one.
//
// Threads: create, start, stop and destroy on the main thread. Requests are decoded on the
// transport's io thread; tool calls are routed on the main queue, everything else (initialize,
// tools/list, ping, notifications, unknown methods) is answered on the io thread. The answer
// goes back through the transport's reply callback, so neither thread ever waits for the other. The listener's
// callbacks write the user default and the endpoint file on the io thread.
class MCPServer {
public:
    static constexpr const char* stateChangedNotification = "Pelmox.mcpServerStateChanged";
    static constexpr const char* enabledKey = "Pelmox.mcpServerEnabled";
    static constexpr const char* portKey = "Pelmox.mcpServerPort";
    static constexpr std::uint16_t defaultPort = 8473;

    struct Environment {
        std::shared_ptr<MainQueue> mainQueue;  // required
        Paths paths;
        UserDefaults* defaults = nullptr;            // null: UserDefaults::standard()
        NotificationCenter* notifications = nullptr;  // null: NotificationCenter::shared()
        std::shared_ptr<const Clock> clock;            // null: the system clock
        // The settings' carbon region, read on the main thread; null: the US average.
        std::function<CarbonRegion()> carbonRegion;
        MCPToolRegistry::BackgroundRunner background;  // null: the registry's own queue
        MCPHTTPTransport::Limits limits;
    };

    // `viewModel` (may be null) and `commands` serve the tools; the view model must outlive the
    // server. Nothing is started and no file is touched.
    MCPServer(const PowerViewModel* viewModel, std::shared_ptr<CarbonFootprintService> carbonService,
              std::shared_ptr<BatteryControlCommands> commands, Environment environment);
    ~MCPServer();
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // The most recently created server that still exists (main thread).
    static MCPServer* active();

    // Listens on 127.0.0.1:`port` unless already listening (then nothing happens at all). The
    // token is loaded or created first; binding completes on the io thread, which then writes
    // the port to the user default and the endpoint file and announces the change. Never
    // throws: failures are logged and announced.
    void start(std::uint16_t port);
    // Closes the listener and every connection, then announces the change. Files, token and
    // port preference stay. Harmless when nothing runs.
    void stop();

    // What a screen shows of the server: read from any thread without waiting on the io thread,
    // which it trails by the time a posted call takes.
    struct Snapshot {
        bool listening = false;
        std::optional<std::error_code> lastStartError;  // of the last start, cleared when one begins
    };
    Snapshot snapshot() const { return {transport_->isListening(), transport_->lastStartError()}; }

    bool isListening() const { return transport_->isListening(); }
    std::optional<std::uint16_t> boundPort() const { return transport_->boundPort(); }
    std::optional<std::error_code> lastStartError() const { return transport_->lastStartError(); }

    // The stored preferred port; 8473 when absent or outside 1...65535.
    static std::uint16_t currentPort(const UserDefaults& defaults);
    // "http://127.0.0.1:<currentPort>/mcp".
    static std::string endpointURLString(const UserDefaults& defaults);
    static std::string endpointURL(std::uint16_t port);

    // The token of the token file when it holds one (trimmed; the file is then left as it is,
    // its mode tightened to 0600), else a new one written to it (folder 0700, file 0600). A
    // new token is returned and enforced even when it could not be written. Never logged.
    static std::string loadOrCreateToken(const Paths& paths);
    // 43 characters: unpadded URL-safe Base64 of 32 random bytes.
    static std::string randomToken();
    // Stores `port` as the preferred port and writes the endpoint file (errors are logged).
    static void publishLivePort(std::uint16_t port, const Paths& paths, UserDefaults& defaults);

    // The whole routing decision for one decoded message: nothing for a notification, else the
    // response for its id. `reply` is called exactly once, possibly on another thread.
    static void route(const JSONRPCRequest& request, MCPToolRegistry& registry,
                      MCPHTTPTransport::Reply reply);
    static JSONValue initializeResult();

private:
    void postStateChanged() const;

    Environment environment_;
    UserDefaults& defaults_;
    NotificationCenter& notifications_;
    std::shared_ptr<MCPToolRegistry> registry_;
    std::unique_ptr<MCPHTTPTransport> transport_;
    Logger log_{"com.pelmox.app", "mcp"};
};

}  // namespace pelmox
