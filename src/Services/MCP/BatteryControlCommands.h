#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "Models/Settings/TopOffRule.h"
#include "Services/MCP/JSONRPCErrorObject.h"
#include "Services/MCP/JSONValue.h"

namespace pelmox {

// The battery side of the MCP tools: the helper's charge controls and the battery automations
// of the settings. The tool registry has decoded and type-checked the arguments; ranges and
// preconditions are checked here. Every member is called on the main thread; a completion may
// be called on any thread, exactly once.
class BatteryControlCommands {
public:
    using Completion = std::function<void(MCPToolOutcome)>;

    virtual ~BatteryControlCommands() = default;

    virtual MCPToolOutcome state() = 0;
    virtual void setChargeLimit(std::int64_t percent, Completion done) = 0;
    virtual void setForceDischarge(bool enabled, Completion done) = 0;
    virtual void setTopUp(bool enabled, Completion done) = 0;

    virtual MCPToolOutcome automation() = 0;
    virtual MCPToolOutcome setSmartTopOffRules(std::vector<TopOffRule> rules) = 0;
    virtual MCPToolOutcome setHeatProtection(std::int64_t thresholdC, std::int64_t hysteresisC) = 0;
};

// Stands in while the application runs without a helper manager: every battery tool answers
// -32603 with `message`.
class UnavailableBatteryControlCommands final : public BatteryControlCommands {
public:
    static constexpr const char* message =
        "Battery control isn't available in this build of Pelmox yet.";

    MCPToolOutcome state() override { return refusal(); }
    void setChargeLimit(std::int64_t, Completion done) override { done(refusal()); }
    void setForceDischarge(bool, Completion done) override { done(refusal()); }
    void setTopUp(bool, Completion done) override { done(refusal()); }
    MCPToolOutcome automation() override { return refusal(); }
    MCPToolOutcome setSmartTopOffRules(std::vector<TopOffRule>) override { return refusal(); }
    MCPToolOutcome setHeatProtection(std::int64_t, std::int64_t) override { return refusal(); }

private:
    static MCPToolOutcome refusal() { return MCPToolError::internalError(message); }
};

}  // namespace pelmox
