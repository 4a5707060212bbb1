/*
 * Feeds decoded JSON-RPC requests straight to the server's routing function, with no HTTP, token
 * or main queue involved. Each body passes through a helper that decodes it, routes it to a fresh
 * or shared tool registry and captures the single reply. The tests then compare that reply, the
 * commands recorded by the harness and the captured log entries.
 */
#include <gtest/gtest.h>

#include "Platform/Logging/Logger.h"
#include "Services/MCP/MCPServer.h"
#include "Services/MCP/ToolTestSupport.h"

namespace pelmox::test {
namespace {

// `replied` is kept apart from `response` because a notification is answered with an empty
// optional; without the flag, that would look the same as no answer at all.
struct Routed {
    bool replied = false;
    std::optional<JSONRPCResponse> response;
};

Routed route(RegistryHarness& harness, const std::string& body) {
    const auto request = JSONRPCRequest::decode(body);
    EXPECT_TRUE(request) << body;
    Routed routed;
    // The callback captures `routed` by reference, so it has to run before this function returns.
    // The checks here hold routing to exactly one reply, given synchronously.
    MCPServer::route(*request, *harness.registry, [&](std::optional<JSONRPCResponse> response) {
        EXPECT_FALSE(routed.replied) << "replied twice";
        routed.replied = true;
        routed.response = std::move(response);
    });
    EXPECT_TRUE(routed.replied) << body;
    return routed;
}

TEST(RoutingTest, NotificationsAreNeverExecuted) {
    for (const char* body : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                             R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
                             R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"set_charge_limit","arguments":{"percent":80}}})"}) {
        // An explicit null `id` counts as a notification, just like a missing one. The last body
        // would set a limit if it were executed, which is why the recorded calls must stay empty.
        SCOPED_TRACE(body);
        RegistryHarness harness;
        EXPECT_FALSE(route(harness, body).response);
        EXPECT_TRUE(harness.commands->calls.empty());
    }
}

TEST(RoutingTest, InitializeAnswersTheHandshakeWhateverTheClientProposes) {
    RegistryHarness harness;
    const auto routed = route(harness, R"({"jsonrpc":"2.0","id":1,"method":"initialize",
        "params":{"protocolVersion":"1999-01-01","capabilities":{}}})");
    ASSERT_TRUE(routed.response);
    EXPECT_EQ(routed.response->id, JSONValue(1));
    // The proposed version 1999-01-01 is neither echoed nor refused; the server states its own.
    EXPECT_EQ(routed.response->result,
              JSONValue::object({
                  {"protocolVersion", "2025-06-18"},
                  {"serverInfo", JSONValue::object({{"name", "pelmox"}, {"version", PELMOX_VERSION}})},
                  {"capabilities", JSONValue::object({{"tools", JSONValue(JSONValue::Object{})}})},
              }));
}

TEST(RoutingTest, MethodsAndErrors) {
    struct Case {
        const char* body;
        std::optional<JSONValue> result;
        std::optional<JSONRPCErrorObject> error;
    };
    // A request marked "1.0" is still served and answered as "2.0". Method names are
    // case-sensitive, so `Ping` is unknown. A numeric tool name, absent params and array params
    // all end in the same -32602 error.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":"p-1","method":"ping"})", JSONValue(JSONValue::Object{}), std::nullopt},
        {R"({"jsonrpc":"1.0","id":"p-1","method":"ping"})", JSONValue(JSONValue::Object{}), std::nullopt},
        {R"({"jsonrpc":"2.0","id":"p-1","method":"Ping"})", std::nullopt,
         JSONRPCErrorObject{-32601, "Method not found: Ping", std::nullopt}},
        {R"({"jsonrpc":"2.0","id":"p-1","method":"tools/call","params":{"name":42}})", std::nullopt,
         JSONRPCErrorObject{-32602, "Invalid params: `name` is required for tools/call.", std::nullopt}},
        {R"({"jsonrpc":"2.0","id":"p-1","method":"tools/call"})", std::nullopt,
         JSONRPCErrorObject{-32602, "Invalid params: `name` is required for tools/call.", std::nullopt}},
        {R"({"jsonrpc":"2.0","id":"p-1","method":"tools/call","params":[1]})", std::nullopt,
         JSONRPCErrorObject{-32602, "Invalid params: `name` is required for tools/call.", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        RegistryHarness harness;
        const auto routed = route(harness, c.body);
        ASSERT_TRUE(routed.response);
        EXPECT_EQ(routed.response->jsonrpc, "2.0");
        // The string id comes back as a string, on errors as well as results.
        EXPECT_EQ(routed.response->id, JSONValue("p-1"));
        EXPECT_EQ(routed.response->result, c.result);
        EXPECT_EQ(routed.response->error, c.error);
    }
}

TEST(RoutingTest, OutsideNamesAreEchoedAndLoggedInBoundedSize) {
    LogCapture capture;
    RegistryHarness harness;
    // The 500,000-character name is cut to its first 200 characters plus an ellipsis, so a caller
    // can't inflate the reply.
    const auto method = route(harness, R"({"jsonrpc":"2.0","id":1,"method":")" + std::string(500'000, 'm') + "\"}");
    ASSERT_TRUE(method.response && method.response->error);
    EXPECT_EQ(method.response->error->message, "Method not found: " + std::string(200, 'm') + "\u2026");

    const auto tool = route(harness, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":")" +
                                         std::string(500'000, 't') + "\"}}");
    ASSERT_TRUE(tool.response && tool.response->error);
    // This text comes to 231 bytes in UTF-8, where the ellipsis and the arrow take three each,
    // well under the bound checked for every entry below.
    EXPECT_EQ(capture.count(LogLevel::notice, "tools/call " + std::string(200, 't') + "\u2026 \u2192 error -32602"), 1u);
    for (const auto& entry : capture.entries()) EXPECT_LT(entry.message.size(), 1'000u);
}

TEST(RoutingTest, ToolsListAndToolsCall) {
    RegistryHarness harness;
    // The cursor has no effect: the whole list comes back at once.
    const auto list = route(harness, R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"x"}})");
    ASSERT_TRUE(list.response && list.response->result);
    EXPECT_EQ(*list.response->result, harness.registry->toolsList());

    const auto call = route(harness, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_overview"}})");
    ASSERT_TRUE(call.response);
    EXPECT_FALSE(call.response->error);
    const JSONValue overview = RegistryHarness::payload(*call.response);
    // The lookup yields a pointer, so it is checked for null before the next line dereferences it.
    ASSERT_NE(overview["device_count"], nullptr);
    EXPECT_EQ(*overview["device_count"], JSONValue(0));

    const auto set = route(harness, R"({"jsonrpc":"2.0","id":4,"method":"tools/call",
        "params":{"name":"set_charge_limit","arguments":{"percent":80}}})");
    ASSERT_TRUE(set.response);
    EXPECT_FALSE(set.response->error);
    // Shows that the argument travelled from the JSON to the command; a reply without an error
    // wouldn't prove that.
    EXPECT_EQ(harness.commands->lastInteger, 80);
}

}  // namespace
}  // namespace pelmox::test
