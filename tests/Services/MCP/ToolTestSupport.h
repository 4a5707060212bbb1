#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/MCP/BatteryControlCommands.h"
#include "Services/MCP/JSONRPCResponse.h"
#include "Services/MCP/MCPToolRegistry.h"
#include "Services/MCP/PelmoxSnapshotProvider.h"

namespace pelmox {

// Failure messages show the JSON text.
inline void PrintTo(const JSONValue& value, std::ostream* out) {
    *out << value.encoded(JSONValue::Slashes::plain).value_or("(not encodable)");
}

}  // namespace pelmox

namespace pelmox::test {

// Battery commands that keep what they were asked and answer {"ok": true}, or `error` when set.
class RecordingCommands final : public BatteryControlCommands {
public:
    MCPToolOutcome state() override { return answer("state"); }
    void setChargeLimit(std::int64_t percent, Completion done) override {
        lastInteger = percent;
        done(answer("setChargeLimit"));
    }
    void setForceDischarge(bool enabled, Completion done) override {
        lastBool = enabled;
        done(answer("setForceDischarge"));
    }
    void setTopUp(bool enabled, Completion done) override {
        lastBool = enabled;
        done(answer("setTopUp"));
    }
    MCPToolOutcome automation() override { return answer("automation"); }
    MCPToolOutcome setSmartTopOffRules(std::vector<TopOffRule> rules) override {
        lastRules = std::move(rules);
        return answer("setSmartTopOffRules");
    }
    MCPToolOutcome setHeatProtection(std::int64_t thresholdC, std::int64_t hysteresisC) override {
        lastInteger = thresholdC;
        lastSecondInteger = hysteresisC;
        return answer("setHeatProtection");
    }

    std::vector<std::string> calls;
    std::optional<std::int64_t> lastInteger;
    std::optional<std::int64_t> lastSecondInteger;
    std::optional<bool> lastBool;
    std::optional<std::vector<TopOffRule>> lastRules;
    std::optional<MCPToolError> error;

private:
    MCPToolOutcome answer(std::string call) {
        calls.push_back(std::move(call));
        if (error) return *error;
        return JSONValue::object({{"ok", true}});
    }
};

// A registry over a provider without a view model and with recording commands; history tools
// run inline unless the test holds them.
struct RegistryHarness {
    explicit RegistryHarness(const PowerViewModel* viewModel = nullptr,
                             std::shared_ptr<const Clock> clock = nullptr);

    // Runs one call and returns its response; fails the test when none came.
    JSONRPCResponse call(const std::string& name, std::optional<JSONValue> arguments = std::nullopt,
                         JSONValue id = JSONValue(1));
    // The payload inside a success envelope (decoded from its text).
    static JSONValue payload(const JSONRPCResponse& response);

    std::shared_ptr<RecordingCommands> commands = std::make_shared<RecordingCommands>();
    std::vector<std::function<void()>> heldWork;
    bool holdBackground = false;
    std::unique_ptr<MCPToolRegistry> registry;
};

}  // namespace pelmox::test
