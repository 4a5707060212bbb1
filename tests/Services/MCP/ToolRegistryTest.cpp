/*
 * Checks the MCP tool registry from two sides: the response a caller gets and, through recording
 * commands, what reached the battery control behind it. A refused argument has to show up both as
 * an error and as an absent command, so argument tests look at both. Recorded values stay in a
 * harness between calls, which is why table tests build a new one per case. Tool definitions are
 * compared with a golden JSON file, and history work is held back to prove that the answer waits
 * for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "Services/MCP/MCPToolCatalogue.h"
#include "Services/MCP/ToolTestSupport.h"

namespace pelmox::test {
namespace {

// The fixture macro must be a string literal, since it is joined to the file name at compile time.
// A failed decode is recorded without ending the test, and the caller then compares against a
// default value.
JSONValue goldenToolsList() {
    std::ifstream file(PELMOX_MCP_FIXTURE_DIR "/tools-list.json");
    std::stringstream text;
    text << file.rdbuf();
    auto decoded = JSONValue::decode(text.str());
    EXPECT_TRUE(decoded) << "unreadable golden file";
    return decoded.value_or(JSONValue());
}

// Turns a success into a fixed text, so a test that expects an error fails on the comparison
// instead of reading an empty optional.
std::string errorMessage(const JSONRPCResponse& response) {
    return response.error ? response.error->message : "(no error)";
}

TEST(ToolCatalogueTest, ToolsListMatchesTheGoldenFileInOrder) {
    RegistryHarness harness;
    const JSONValue list = harness.registry->toolsList();
    EXPECT_EQ(list, goldenToolsList());
    const auto& tools = *list["tools"]->asArray();
    ASSERT_EQ(tools.size(), 19u);
    EXPECT_EQ(*tools.front()["name"]->asString(), "get_current_power");
    EXPECT_EQ(*tools.back()["name"]->asString(), "set_heat_protection");
    // No schema carries keywords beyond type, properties and required.
    for (const JSONValue& tool : tools) {
        for (const auto& [key, value] : *tool["inputSchema"]->asObject()) {
            EXPECT_TRUE(key == "type" || key == "properties" || key == "required") << key;
        }
    }
}

TEST(ToolCatalogueTest, NamesMatchExactly) {
    EXPECT_EQ(MCPToolCatalogue::find("get_overview"), MCPTool::getOverview);
    // Lookup folds no case and trims no blanks, so a near miss finds nothing.
    EXPECT_EQ(MCPToolCatalogue::find("Get_Overview"), std::nullopt);
    EXPECT_EQ(MCPToolCatalogue::find("get_overview "), std::nullopt);
}

// The registry turns `percent` into an integer but leaves its range to the command. Fractions are
// cut toward zero (80.7 gives 80, -0.5 gives 0), and 150 is handed on as it is. 1e300 is a number
// too, but it exceeds the 64-bit maximum of about 9.2e18, so it is refused like a string or a
// boolean.
TEST(ToolRegistryTest, ChargeLimitPercentCoercion) {
    struct Case {
        const char* name;
        std::optional<JSONValue> arguments;
        std::optional<std::int64_t> received;  // none: refused before the command
    };
    const Case cases[] = {
        {"fraction cut", JSONValue::object({{"percent", 80.7}}), 80},
        {"negative fraction cut toward zero", JSONValue::object({{"percent", -0.5}}), 0},
        {"out of range still passed on", JSONValue::object({{"percent", 150}}), 150},
        {"digits as a string", JSONValue::object({{"percent", "80"}}), std::nullopt},
        {"beyond 64 bits", JSONValue::object({{"percent", 1e300}}), std::nullopt},
        {"boolean", JSONValue::object({{"percent", true}}), std::nullopt},
        {"no arguments", std::nullopt, std::nullopt},
        {"arguments an array", JSONValue::array({80}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryHarness harness;
        const auto response = harness.call("set_charge_limit", c.arguments);
        // Both sides are optionals: for a refused case this holds only if the command recorded
        // nothing.
        EXPECT_EQ(harness.commands->lastInteger, c.received);
        if (c.received) {
            EXPECT_FALSE(response.error);
        } else {
            ASSERT_TRUE(response.error);
            EXPECT_EQ(response.error->code, -32602);
            EXPECT_EQ(response.error->message, "Invalid params: `percent` (integer) is required.");
        }
    }
}

TEST(ToolRegistryTest, EnabledMustBeAJSONBoolean) {
    for (const char* tool : {"set_force_discharge", "set_top_up"}) {
        SCOPED_TRACE(tool);
        // Numbers and text that resemble a truth value are refused, and an explicit null gets the
        // same message as a wrong type.
        for (const JSONValue& value : {JSONValue(1), JSONValue(0), JSONValue("true"), JSONValue(nullptr)}) {
            RegistryHarness harness;
            const auto response = harness.call(tool, JSONValue::object({{"enabled", value}}));
            EXPECT_EQ(errorMessage(response), "Invalid params: `enabled` (boolean) is required.");
            EXPECT_TRUE(harness.commands->calls.empty());
        }
        RegistryHarness harness;
        EXPECT_FALSE(harness.call(tool, JSONValue::object({{"enabled", false}})).error);
        // An unset lastBool does not equal false, so this also proves that the command ran.
        EXPECT_EQ(harness.commands->lastBool, false);
    }
}

TEST(ToolRegistryTest, HeatProtectionNeedsBothIntegers) {
    RegistryHarness harness;
    // One integer of the pair is not enough, and nothing may be applied in part.
    EXPECT_EQ(errorMessage(harness.call("set_heat_protection", JSONValue::object({{"threshold_c", 40}}))),
              "Invalid params: `threshold_c` and `hysteresis_c` (integers) are required.");
    EXPECT_TRUE(harness.commands->calls.empty());
    EXPECT_FALSE(harness.call("set_heat_protection",
                              JSONValue::object({{"threshold_c", 40.9}, {"hysteresis_c", 3}}))
                     .error);
    EXPECT_EQ(harness.commands->lastInteger, 40);
    EXPECT_EQ(harness.commands->lastSecondInteger, 3);
}

TEST(ToolRegistryTest, CommandErrorsPassThroughUnchanged) {
    RegistryHarness harness;
    // The recording commands answer this error whatever they are asked. 150 passes the registry's
    // argument check as an integer, so the range text below can come only from the command, and it
    // arrives without the "Invalid params: " prefix of the registry's own errors.
    harness.commands->error = MCPToolError::invalidParams("Charge limit must be between 20 and 100 percent.");
    const auto response = harness.call("set_charge_limit", JSONValue::object({{"percent", 150}}), JSONValue("a"));
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, -32602);
    EXPECT_EQ(response.error->message, "Charge limit must be between 20 and 100 percent.");
    EXPECT_EQ(response.id, JSONValue("a"));
    EXPECT_FALSE(response.error->data);
}

TEST(ToolRegistryTest, UnknownToolIsAnInvalidParamsError) {
    RegistryHarness harness;
    const auto response = harness.call("get_weather");
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, -32602);
    EXPECT_EQ(response.error->message, "Invalid params: Unknown tool: get_weather");

    // A name of half a million characters is echoed in its first 200 only.
    const auto huge = harness.call(std::string(500'000, 'n'));
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(huge.error->message, "Invalid params: Unknown tool: " + std::string(200, 'n') + "\u2026");
}

TEST(ToolRegistryTest, RuleDecodeErrorsNameTheKeyAndIndex) {
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const JSONValue goodCalendar = JSONValue::object(
        {{"type", "calendar"}, {"id", id}, {"eventTitleSubstring", "Flight"}, {"leadMinutes", 30}});
    const std::string prefix = "Invalid params: Could not decode `rules`: ";
    struct Case {
        const char* name;
        JSONValue rules;
        std::string detail;
    };
    // The path ends where decoding stopped. For an absent key that is the rule itself (`Index 1`,
    // counted from zero), with the key named in the message; for a present but unusable value the
    // key joins the path (`Index 0.leadMinutes`). A null value is reported apart from an absent
    // key, and 121 sits one past the upper bound of 120.
    const Case cases[] = {
        {"missing key",
         JSONValue::array({goodCalendar, JSONValue::object({{"type", "calendar"}, {"id", id}, {"eventTitleSubstring", "x"}})}),
         "missing key `leadMinutes` at `Index 1`"},
        {"wrong type", JSONValue::array({JSONValue::object({{"type", "calendar"}, {"id", id},
                                                            {"eventTitleSubstring", "x"}, {"leadMinutes", "30"}})}),
         "wrong type (expected Int) at `Index 0.leadMinutes`"},
        {"null value", JSONValue::array({JSONValue::object({{"type", "geofence"}, {"id", id}, {"latitude", nullptr}})}),
         "missing Double value at `Index 0.latitude`"},
        {"out of range", JSONValue::array({JSONValue::object({{"type", "calendar"}, {"id", id},
                                                              {"eventTitleSubstring", "x"}, {"leadMinutes", 121}})}),
         "leadMinutes 121 outside 5...120 at `Index 0.leadMinutes`"},
        {"not an object", JSONValue::array({goodCalendar, 5}), "wrong type (expected Dictionary<String, Any>) at `Index 1`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryHarness harness;
        const auto response = harness.call("set_smart_topoff_rules", JSONValue::object({{"rules", c.rules}}));
        EXPECT_EQ(errorMessage(response), prefix + c.detail);
        // One bad rule refuses the whole list: a good rule ahead of it is not handed on alone.
        EXPECT_TRUE(harness.commands->calls.empty());
    }

    // An empty list is valid and must reach the command. lastRules then holds an empty vector,
    // which differs from the unset optional of a command that was not called.
    RegistryHarness harness;
    EXPECT_FALSE(harness.call("set_smart_topoff_rules", JSONValue::object({{"rules", JSONValue::array({})}})).error);
    ASSERT_TRUE(harness.commands->lastRules);
    EXPECT_TRUE(harness.commands->lastRules->empty());
    EXPECT_EQ(errorMessage(harness.call("set_smart_topoff_rules", JSONValue::object({{"rules", goodCalendar}}))),
              "Invalid params: `rules` (array) is required.");
}

TEST(ToolRegistryTest, UnavailableBatteryControlAnswersAClearError) {
    MCPToolRegistry::Environment environment;
    environment.provider = std::make_shared<const PelmoxSnapshotProvider>(nullptr, nullptr);
    environment.commands = std::make_shared<UnavailableBatteryControlCommands>();
    MCPToolRegistry registry(std::move(environment));
    for (const char* tool : {"get_battery_control_state", "set_top_up", "get_battery_automation"}) {
        SCOPED_TRACE(tool);
        std::optional<JSONRPCResponse> response;
        // `enabled` goes to all three tools because set_top_up needs it: without it the answer
        // would be an invalid-params error, not the internal error -32603 expected here. The
        // callback writes to a local, so the answer has to arrive before callTool returns.
        registry.callTool(tool, JSONValue::object({{"enabled", true}}), JSONValue(3),
                          [&](JSONRPCResponse answer) { response = std::move(answer); });
        ASSERT_TRUE(response && response->error);
        EXPECT_EQ(response->error->code, -32603);
        EXPECT_EQ(response->error->message, UnavailableBatteryControlCommands::message);
    }
}

TEST(ToolRegistryTest, ReadToolsIgnoreArgumentsThatAreNoObject) {
    RegistryHarness harness;
    const auto response = harness.call("get_overview", JSONValue::array({1, 2}));
    EXPECT_FALSE(response.error);
    const JSONValue overview = RegistryHarness::payload(response);
    // Indexing yields a pointer, so it is tested before the dereference. The harness has no view
    // model by default, hence zero devices.
    ASSERT_NE(overview["device_count"], nullptr);
    EXPECT_EQ(*overview["device_count"], JSONValue(0));
}

TEST(ToolRegistryTest, EnvelopeHoldsCompactTextWithPlainSlashes) {
    const JSONValue envelope = MCPToolRegistry::content(JSONValue::object({{"path", "a/b"}, {"n", 2.5}}));
    // The payload travels as text inside the envelope, not as nested JSON. Its keys come out
    // sorted (`n` before `path`, though given the other way round) and the slash is not escaped.
    EXPECT_EQ(envelope, JSONValue::object({
                            {"content", JSONValue::array({JSONValue::object(
                                            {{"type", "text"}, {"text", R"({"n":2.5,"path":"a/b"})"}})})},
                            {"isError", false},
                        }));
    // JSON has no NaN, so the object cannot be encoded and an empty object takes its place.
    EXPECT_EQ(MCPToolRegistry::compactJSON(JSONValue::object({{"bad", NAN}})), "{}");
}

TEST(ToolRegistryTest, HistoryToolsAnswerOnlyAfterTheBackgroundRan) {
    RegistryHarness harness;
    // Has to be set before the call: the harness reads the flag when the registry hands over the
    // work.
    harness.holdBackground = true;
    std::optional<JSONRPCResponse> response;
    harness.registry->callTool("list_sessions", std::nullopt, JSONValue(9),
                               [&](JSONRPCResponse answer) { response = std::move(answer); });
    EXPECT_FALSE(response);
    ASSERT_EQ(harness.heldWork.size(), 1u);
    harness.heldWork.front()();
    ASSERT_TRUE(response);
    EXPECT_EQ(RegistryHarness::payload(*response),
              JSONValue::object({{"available", false}, {"reason", "database not ready"}}));
}

}  // namespace
}  // namespace pelmox::test
