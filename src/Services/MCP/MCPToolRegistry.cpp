/*
 * Takes a named tool call to the snapshot provider or the battery commands and turns what comes
 * back into a JSON-RPC response. callTool resolves the name and then splits on the order of the
 * enum: values from getBatteryControlState onwards go to the command object, the others to the
 * provider. History reads are packed into a closure for the background runner, and whatever they
 * need from the arguments or settings is taken out before they are queued. Results leave through
 * ok, fail or map, which keeps the shape of the answers in one place.
 */
#include "Services/MCP/MCPToolRegistry.h"

#include "Platform/Concurrency/SerialQueue.h"
#include "Services/MCP/LogEscaping.h"
#include "Services/MCP/MCPToolArguments.h"
#include "Services/MCP/PelmoxSnapshotProvider.h"

namespace pelmox {
namespace {

namespace Args = MCPToolArguments;

JSONRPCResponse ok(const std::optional<JSONValue>& id, const JSONValue& payload) {
    return JSONRPCResponse::success(id, MCPToolRegistry::content(payload));
}

JSONRPCResponse fail(const std::optional<JSONValue>& id, std::string_view detail) {
    return JSONRPCResponse::failure(id, JSONRPCErrorObject::invalidParams(detail));
}

// A payload gets the success envelope. A tool error keeps the code and message the operation
// chose, unlike fail, which reports invalid params.
JSONRPCResponse map(const std::optional<JSONValue>& id, const MCPToolOutcome& outcome) {
    if (const auto* payload = std::get_if<JSONValue>(&outcome)) return ok(id, *payload);
    const auto& error = std::get<MCPToolError>(outcome);
    return JSONRPCResponse::failure(id, JSONRPCErrorObject{error.code, error.message, std::nullopt});
}

// Adapts `done` to the completion that a command expects. The id is captured by value because the
// completion may be called after the caller's reference has gone.
BatteryControlCommands::Completion mapped(const std::optional<JSONValue>& id,
                                          MCPToolRegistry::Done done) {
    return [id, done = std::move(done)](MCPToolOutcome outcome) { done(map(id, outcome)); };
}

// A history tool missing from this list would skip the background branch of runReadTool and run on
// the calling thread, where the default of the live switch would answer it with the overview.
bool isHistoryTool(MCPTool tool) {
    switch (tool) {
        case MCPTool::getBatteryHealth:
        case MCPTool::queryPowerHistory:
        case MCPTool::topEnergyApps:
        case MCPTool::listSessions:
        case MCPTool::batteryHealthTrend:
        case MCPTool::energyTotals: return true;
        default: return false;
    }
}

// Depends on the declaration order of MCPTool. A read tool added after getBatteryControlState
// would be sent to runBatteryTool and end in its default branch, which handles
// set_heat_protection.
bool isBatteryTool(MCPTool tool) { return tool >= MCPTool::getBatteryControlState; }

}  // namespace

MCPToolRegistry::MCPToolRegistry(Environment environment)
    : provider_(std::move(environment.provider)),
      commands_(std::move(environment.commands)),
      carbonRegion_(std::move(environment.carbonRegion)),
      background_(std::move(environment.background)) {
    if (!background_) {
        ownQueue_ = std::make_unique<SerialQueue>("com.pelmox.mcp.history");
        // Captures the queue's address and not the registry. The queue belongs to this object, so
        // this runner must not be used after the registry is destroyed.
        background_ = [queue = ownQueue_.get()](std::function<void()> work) {
            queue->async(std::move(work));
        };
    }
}

// Defined here because the header only forward-declares SerialQueue, and unique_ptr needs the
// complete type to delete it.
MCPToolRegistry::~MCPToolRegistry() = default;

void MCPToolRegistry::callTool(const std::string& name, const std::optional<JSONValue>& arguments,
                               const std::optional<JSONValue>& id, Done done) {
    const auto tool = MCPToolCatalogue::find(name);
    if (!tool) {
        done(fail(id, "Unknown tool: " + boundedForEcho(name)));
        return;
    }
    const JSONValue args = arguments.value_or(JSONValue(JSONValue::Object{}));
    if (isBatteryTool(*tool)) {
        runBatteryTool(*tool, args, id, done);
    } else {
        runReadTool(*tool, args, id, done);
    }
}

// `done` comes by reference so that each branch can choose: one that answers at once calls it, one
// that hands the work on moves it away and must not use it afterwards. runBatteryTool follows the
// same rule.
void MCPToolRegistry::runReadTool(MCPTool tool, const JSONValue& arguments,
                                  const std::optional<JSONValue>& id, Done& done) {
    if (isHistoryTool(tool)) {
        // The closures hold this shared pointer instead of `this`, which keeps the provider alive
        // until the work has run.
        const auto provider = provider_;
        std::function<MCPToolOutcome()> work;
        switch (tool) {
            case MCPTool::queryPowerHistory:
                // The members are read now because `arguments` refers to a local of callTool that
                // may be gone when the work runs.
                work = [provider, from = Args::string(arguments, "from"), to = Args::string(arguments, "to")] {
                    return provider->queryPowerHistory(from, to, 240);
                };
                break;
            case MCPTool::topEnergyApps:
                work = [provider, from = Args::string(arguments, "from"), to = Args::string(arguments, "to"),
                        limit = Args::integer(arguments, "limit").value_or(8)] {
                    return provider->topEnergyApps(from, to, limit);
                };
                break;
            case MCPTool::listSessions:
                work = [provider, limit = Args::integer(arguments, "limit").value_or(20)] {
                    return provider->listSessions(limit);
                };
                break;
            case MCPTool::energyTotals:
                // The region is fetched here, on the calling thread, and only its value travels to
                // the background.
                work = [provider, region = carbonRegion_ ? carbonRegion_() : CarbonRegion::usAverage] {
                    return provider->energyTotals(region);
                };
                break;
            default:  // get_battery_health and battery_health_trend
                work = [provider] { return provider->batteryHealthTrend(); };
                break;
        }
        inBackground(std::move(work), id, std::move(done));
        return;
    }
    JSONValue payload;
    switch (tool) {
        case MCPTool::getCurrentPower: payload = provider_->getCurrentPower(); break;
        case MCPTool::getBatteryStatus: payload = provider_->getBatteryStatus(); break;
        case MCPTool::getAdapter: payload = provider_->getAdapter(); break;
        case MCPTool::listConnectedDevices: payload = provider_->listConnectedDevices(); break;
        case MCPTool::getSystemComponents: payload = provider_->getSystemComponents(); break;
        default: payload = provider_->getOverview(); break;
    }
    done(ok(id, payload));
}

void MCPToolRegistry::runBatteryTool(MCPTool tool, const JSONValue& arguments,
                                     const std::optional<JSONValue>& id, Done& done) {
    switch (tool) {
        case MCPTool::getBatteryControlState: done(map(id, commands_->state())); return;
        case MCPTool::getBatteryAutomation: done(map(id, commands_->automation())); return;
        case MCPTool::setChargeLimit: {
            // Checks only that a number is present: 80.9 goes on as 80, and the range is not
            // looked at here.
            const auto percent = Args::integer(arguments, "percent");
            if (!percent) return done(fail(id, "`percent` (integer) is required."));
            commands_->setChargeLimit(*percent, mapped(id, std::move(done)));
            return;
        }
        case MCPTool::setForceDischarge:
        case MCPTool::setTopUp: {
            const auto enabled = Args::boolean(arguments, "enabled");
            // Tests the optional and not the flag, so an explicit false passes and reaches the
            // command.
            if (!enabled) return done(fail(id, "`enabled` (boolean) is required."));
            if (tool == MCPTool::setTopUp) {
                commands_->setTopUp(*enabled, mapped(id, std::move(done)));
            } else {
                commands_->setForceDischarge(*enabled, mapped(id, std::move(done)));
            }
            return;
        }
        case MCPTool::setSmartTopOffRules: {
            const auto* rules = Args::array(arguments, "rules");
            if (rules == nullptr) return done(fail(id, "`rules` (array) is required."));
            auto decoded = Args::decodeRules(*rules);
            if (auto* detail = std::get_if<std::string>(&decoded)) {
                return done(fail(id, "Could not decode `rules`: " + *detail));
            }
            auto& list = std::get<std::vector<TopOffRule>>(decoded);
            done(map(id, commands_->setSmartTopOffRules(std::move(list))));
            return;
        }
        default: {  // set_heat_protection
            const auto threshold = Args::integer(arguments, "threshold_c");
            const auto hysteresis = Args::integer(arguments, "hysteresis_c");
            if (!threshold || !hysteresis) {
                return done(fail(id, "`threshold_c` and `hysteresis_c` (integers) are required."));
            }
            done(map(id, commands_->setHeatProtection(*threshold, *hysteresis)));
            return;
        }
    }
}

void MCPToolRegistry::inBackground(std::function<MCPToolOutcome()> work, const std::optional<JSONValue>& id,
                                   Done done) {
    // Both the work and `done` run wherever the runner executes the closure, which owns everything
    // it uses.
    background_([work = std::move(work), id, done = std::move(done)] { done(map(id, work())); });
}

std::string MCPToolRegistry::compactJSON(const JSONValue& payload) {
    return payload.encoded(JSONValue::Slashes::plain).value_or("{}");
}

JSONValue MCPToolRegistry::content(const JSONValue& payload) {
    // The payload is encoded to text first and then placed as a JSON string, so {"a":1} travels as
    // "{\"a\":1}" and the client has to parse it a second time.
    return JSONValue::object({
        {"content", JSONValue::array({JSONValue::object({{"type", "text"}, {"text", compactJSON(payload)}})})},
        {"isError", false},
    });
}

}  // namespace pelmox
