/*
 * Pins down how JSON-RPC requests, responses and error objects look as text, and which method
 * names are recognised. Tables of text and value run through decode or encoded, with the text
 * traced so that a failing row names itself. Further tests check the error builders and the lookup
 * of methods by name. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Services/MCP/JSONRPCRequest.h"
#include "Services/MCP/JSONRPCResponse.h"
#include "Services/MCP/MCPMethod.h"

namespace pelmox {
namespace {

TEST(JSONRPCRequestTest, DecodesRequiredAndOptionalMembers) {
    struct Row {
        const char* text;
        std::optional<JSONRPCRequest> expected;
    };
    // A null id or null params decodes just like an absent one, and an unknown member is ignored.
    // The version must be present and a string, but its value is not judged: "1.0" decodes and is
    // kept for the caller to check. A missing or non-string method, an array around the request,
    // empty text and broken JSON each give no value.
    const Row rows[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", JSONRPCRequest{"2.0", JSONValue(1), "ping", std::nullopt}},
        {R"({"jsonrpc":"2.0","id":"a","method":"m","params":[1]})",
         JSONRPCRequest{"2.0", JSONValue("a"), "m", JSONValue::array({1})}},
        {R"({"jsonrpc":"2.0","id":{"x":1},"method":"m"})",
         JSONRPCRequest{"2.0", JSONValue::object({{"x", 1}}), "m", std::nullopt}},
        {R"({"jsonrpc":"2.0","id":null,"method":"m","params":null})", JSONRPCRequest{"2.0", std::nullopt, "m", std::nullopt}},
        {R"({"jsonrpc":"2.0","method":"m","extra":true})", JSONRPCRequest{"2.0", std::nullopt, "m", std::nullopt}},
        {R"({"jsonrpc":"1.0","method":"m"})", JSONRPCRequest{"1.0", std::nullopt, "m", std::nullopt}},
        {R"({"method":"m"})", std::nullopt},
        {R"({"jsonrpc":2,"method":"m"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":7})", std::nullopt},
        {R"({"jsonrpc":"2.0"})", std::nullopt},
        {R"([{"jsonrpc":"2.0","method":"m"}])", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(JSONRPCRequest::decode(row.text), row.expected);
    }
}

TEST(JSONRPCRequestTest, EncodesInMemberOrderLeavingOutAbsentMembers) {
    EXPECT_EQ((JSONRPCRequest{"2.0", std::nullopt, "ping", std::nullopt}.encoded()),
              R"({"jsonrpc":"2.0","method":"ping"})");
    // An empty params object is present and so is written as {}, unlike the absent one above; the
    // slash in the method comes out escaped. The outer parentheses keep the macro from splitting
    // the braces at their commas.
    EXPECT_EQ((JSONRPCRequest{"2.0", JSONValue(3), "tools/call", JSONValue::object({})}.encoded()),
              R"({"jsonrpc":"2.0","id":3,"method":"tools\/call","params":{}})");
}

TEST(JSONRPCResponseTest, EncodesPresentMembersOnlyAndANullIdAsNull) {
    struct Row {
        JSONRPCResponse response;
        const char* json;
    };
    // The id has two empty states: JSONValue(nullptr) is a present id written as null, while
    // std::nullopt leaves the member out, as the last row shows.
    const Row rows[] = {
        {JSONRPCResponse::success(JSONValue(1), JSONValue::object({})), R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {JSONRPCResponse::failure(JSONValue(nullptr), JSONRPCErrorObject::parseError),
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {JSONRPCResponse::failure(JSONValue("x"), JSONRPCErrorObject{-1, "m", JSONValue::array({})}),
         R"({"jsonrpc":"2.0","id":"x","error":{"code":-1,"message":"m","data":[]}})"},
        {JSONRPCResponse{"2.0", std::nullopt, std::nullopt, std::nullopt}, R"({"jsonrpc":"2.0"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(row.response.encoded(), row.json);
    }
}

TEST(JSONRPCResponseTest, ANonFiniteNumberAnywhereFailsTheEncoding) {
    // JSON has no text for NaN or infinity, so encoded() gives no value at all, whether the number
    // sits in the result or in the error's data.
    EXPECT_FALSE(JSONRPCResponse::success(JSONValue(1), JSONValue::object({{"v", NAN}})).encoded());
    EXPECT_FALSE(JSONRPCResponse::failure(JSONValue(1), JSONRPCErrorObject{1, "m", JSONValue(INFINITY)}).encoded());
}

TEST(JSONRPCResponseTest, DecodesWhatItEncodes) {
    const JSONRPCResponse responses[] = {
        JSONRPCResponse::success(JSONValue("id"), JSONValue::array({1, "two"})),
        JSONRPCResponse::failure(JSONValue(2), JSONRPCErrorObject::methodNotFound("Ping")),
    };
    for (const JSONRPCResponse& response : responses) {
        auto text = response.encoded();
        ASSERT_TRUE(text);
        SCOPED_TRACE(*text);
        // Compares whole responses, so a string id, a numeric id, a mixed array and an error
        // object must all survive the round trip.
        EXPECT_EQ(JSONRPCResponse::decode(*text), response);
    }
    // An error code must be a whole number, an error needs its message, and a response needs its
    // jsonrpc member.
    EXPECT_FALSE(JSONRPCResponse::decode(R"({"jsonrpc":"2.0","error":{"code":1.5,"message":"m"}})"));
    EXPECT_FALSE(JSONRPCResponse::decode(R"({"jsonrpc":"2.0","error":{"code":1}})"));
    EXPECT_FALSE(JSONRPCResponse::decode(R"({"id":1})"));
}

TEST(JSONRPCErrorObjectTest, BuildersProduceTheFixedCodesAndTexts) {
    EXPECT_EQ(JSONRPCErrorObject::parseError, (JSONRPCErrorObject{-32700, "Parse error", std::nullopt}));
    EXPECT_EQ(JSONRPCErrorObject::invalidParams("bad"), (JSONRPCErrorObject{-32602, "Invalid params: bad", std::nullopt}));
    EXPECT_EQ(JSONRPCErrorObject::methodNotFound("Ping"),
              (JSONRPCErrorObject{-32601, "Method not found: Ping", std::nullopt}));
    EXPECT_EQ(MCPToolError::invalidParams("x"), (MCPToolError{-32602, "x"}));
    EXPECT_EQ(MCPToolError::internalError("y"), (MCPToolError{-32603, "y"}));
    std::string out;
    // This encode writes into a caller's string and returns whether it succeeded, so out is
    // compared only after that check.
    ASSERT_TRUE(JSONRPCErrorObject::methodNotFound("a").encode(out));
    EXPECT_EQ(out, R"({"code":-32601,"message":"Method not found: a"})");
}

TEST(MCPMethodTest, MatchesTheFourWireNamesExactly) {
    EXPECT_EQ(mcpMethodFromRawValue("initialize"), MCPMethod::initialize);
    EXPECT_EQ(mcpMethodFromRawValue("tools/list"), MCPMethod::toolsList);
    EXPECT_EQ(mcpMethodFromRawValue("tools/call"), MCPMethod::toolsCall);
    EXPECT_EQ(mcpMethodFromRawValue("ping"), MCPMethod::ping);
    // Letter case, a trailing space and an empty text each prevent a match; nothing is trimmed or
    // folded.
    for (const char* text : {"Tools/List", "tools/list ", "PING", "", "resources/list"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(mcpMethodFromRawValue(text).has_value());
    }
}

}  // namespace
}  // namespace pelmox
