#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Models/Settings/SettingsEnums.h"
#include "Services/MCP/BatteryControlCommands.h"
#include "Services/MCP/JSONRPCResponse.h"
#include "Services/MCP/JSONValue.h"
#include "Services/MCP/MCPToolCatalogue.h"

namespace pelmox {

class PelmoxSnapshotProvider;
class SerialQueue;

// Runs the MCP tools: checks each call's arguments, runs the tool's operation and wraps the
// outcome into the JSON-RPC response for the call's id. Every success is the envelope
// {"content": [{"type": "text", "text": compact JSON of the payload}], "isError": false};
// argument errors and battery-command failures are JSON-RPC errors.
//
// Threads: callTool runs on the main thread. Live and battery tools run there; history tools
// run on the background runner so the main thread never waits on the history store. `done` is
// called exactly once, on either thread.
class MCPToolRegistry {
public:
    using BackgroundRunner = std::function<void(std::function<void()>)>;
    using Done = std::function<void(JSONRPCResponse)>;

    struct Environment {
        std::shared_ptr<const PelmoxSnapshotProvider> provider;  // required
        std::shared_ptr<BatteryControlCommands> commands;        // required
        // The settings' carbon region, read on the main thread; null: the US average.
        std::function<CarbonRegion()> carbonRegion;
        // Null: the registry's own serial queue ("com.pelmox.mcp.history").
        BackgroundRunner background;
    };

    explicit MCPToolRegistry(Environment environment);
    ~MCPToolRegistry();
    MCPToolRegistry(const MCPToolRegistry&) = delete;
    MCPToolRegistry& operator=(const MCPToolRegistry&) = delete;

    JSONValue toolsList() const { return MCPToolCatalogue::toolsListJSON(); }

    // Runs the tool `name` with `arguments` (none: an empty object; a value that is not an
    // object is kept, and then holds no members). An unknown name fails with -32602.
    void callTool(const std::string& name, const std::optional<JSONValue>& arguments,
                  const std::optional<JSONValue>& id, Done done);

    // The text inside the envelope: compact JSON with "/" unescaped; "{}" only for a payload
    // that cannot be encoded at all.
    static std::string compactJSON(const JSONValue& payload);
    static JSONValue content(const JSONValue& payload);

private:
    void runReadTool(MCPTool tool, const JSONValue& arguments, const std::optional<JSONValue>& id,
                     Done& done);
    void runBatteryTool(MCPTool tool, const JSONValue& arguments, const std::optional<JSONValue>& id,
                        Done& done);
    void inBackground(std::function<MCPToolOutcome()> work, const std::optional<JSONValue>& id, Done done);

    std::shared_ptr<const PelmoxSnapshotProvider> provider_;
    std::shared_ptr<BatteryControlCommands> commands_;
    std::function<CarbonRegion()> carbonRegion_;
    BackgroundRunner background_;
    // Last: destroyed first, so a running history query finishes before the members go.
    std::unique_ptr<SerialQueue> ownQueue_;
};

}  // namespace pelmox
