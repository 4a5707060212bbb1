/*
 * Wires a tool registry to recording commands and unpacks what it answers. The harness supplies
 * the background runner, so a test can decide when history work runs; call() turns the callback
 * into a return value, and payload() undoes the envelope around a success.
 */
#include "Services/MCP/ToolTestSupport.h"

namespace pelmox::test {

RegistryHarness::RegistryHarness(const PowerViewModel* viewModel, std::shared_ptr<const Clock> clock) {
    MCPToolRegistry::Environment environment;
    environment.provider = std::make_shared<const PelmoxSnapshotProvider>(viewModel, nullptr, std::move(clock));
    environment.commands = commands;
    environment.carbonRegion = [] { return CarbonRegion::ukAverage; };
    // Captures the harness itself, so the harness must stay at its address while the registry may
    // hand over work.
    environment.background = [this](std::function<void()> work) {
        if (holdBackground) {
            heldWork.push_back(std::move(work));
        } else {
            work();
        }
    };
    registry = std::make_unique<MCPToolRegistry>(std::move(environment));
}

JSONRPCResponse RegistryHarness::call(const std::string& name, std::optional<JSONValue> arguments, JSONValue id) {
    std::optional<JSONRPCResponse> response;
    registry->callTool(name, arguments, id, [&](JSONRPCResponse answer) { response = std::move(answer); });
    // Covers answers given before callTool returns. A test that holds background work has to use
    // the registry directly, as the callback writes to a local of this function.
    if (!response) {
        ADD_FAILURE() << "no response for " << name;
        return {};
    }
    return *response;
}

JSONValue RegistryHarness::payload(const JSONRPCResponse& response) {
    // Failures are recorded without ending the test, since a fatal check cannot be used in a
    // function that returns a value.
    if (!response.result) {
        ADD_FAILURE() << "not a success: " << response.encoded().value_or("?");
        return {};
    }
    const JSONValue* content = (*response.result)["content"];
    if (content == nullptr || content->asArray() == nullptr || content->asArray()->size() != 1) {
        ADD_FAILURE() << "no content";
        return {};
    }
    const JSONValue* text = content->asArray()->front()["text"];
    if (text == nullptr || text->asString() == nullptr) {
        ADD_FAILURE() << "no text";
        return {};
    }
    auto decoded = JSONValue::decode(*text->asString());
    if (!decoded) ADD_FAILURE() << "text is not JSON: " << *text->asString();
    return decoded.value_or(JSONValue());
}

}  // namespace pelmox::test
