#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PelmoxMCP/JsonRpcLines.h"
#include "PelmoxMCP/TopLevelIDScanner.h"

namespace pelmox {
namespace {

// Pelmox's defaults file as the environment names it: any path, quotes and backslashes included.
const std::filesystem::path settingsFile = "/home/o\"brien\\x/.config/Pelmox/defaults.json";

TEST(JsonRpcLinesTest, HasIdOnlyForObjectsWithTheMember) {
    struct Case {
        const char* line;
        bool expected;
    };
    const std::vector<Case> cases = {
        {R"({"id":1})", true},       {R"({"id":null})", true},  {R"({"id":{}})", true},
        {R"({"method":"x"})", false}, {R"([{"id":1}])", false}, {R"("id")", false},
        {"7", false},                {"{\"id\":1", false},      {"", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(inboundHasID(row.line), row.expected);
    }
}

// However odd the string id, the error line is one line of valid JSON that gives the id back.
TEST(JsonRpcLinesTest, ErrorLinesAreValidJsonForEveryStringId) {
    std::string everyControl;
    for (int c = 1; c < 0x20; ++c) everyControl += static_cast<char>(c);
    for (const std::string& id : {std::string("plain"), std::string("q\"b\\s/"), everyControl, std::string("\x7F"),
                                 std::string("\xE2\x80\xA8 and \xC2\x85")}) {
        SCOPED_TRACE(nlohmann::json(id).dump());
        const std::string line = nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}}.dump();
        for (const std::string& errorLine :
             {connectionErrorResponse(line, settingsFile), httpErrorResponse(line, 401), httpErrorResponse(line, 500)}) {
            EXPECT_EQ(errorLine.find('\n'), std::string::npos);
            EXPECT_EQ(errorLine.find('\r'), std::string::npos);
            const auto parsed = nlohmann::json::parse(errorLine, nullptr, false);
            ASSERT_FALSE(parsed.is_discarded());
            EXPECT_EQ(parsed["id"], id);
            EXPECT_EQ(parsed["error"]["code"], -32603);
        }
    }
}

TEST(JsonRpcLinesTest, AnswerFollowsTheOutcome) {
    const std::string request = R"({"id":2})";
    const std::string notification = R"({"method":"m"})";
    struct Case {
        const char* name;
        std::string line;
        ForwardOutcome outcome;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"unreachable request", request, ForwardOutcome::unreachable(), connectionErrorResponse(request, settingsFile)},
        {"unreachable, a notification is not answered", notification, ForwardOutcome::unreachable(), std::nullopt},
        {"unreachable, nobody listening, notification", notification, ForwardOutcome::noListener(), std::nullopt},
        {"unreachable, a line that is not JSON", "nope", ForwardOutcome::unreachable(), connectionErrorResponse("nope", settingsFile)},
        {"unreachable, null id", R"({"id":null})", ForwardOutcome::unreachable(),
         connectionErrorResponse(R"({"id":null})", settingsFile)},
        {"body whatever the status", request, ForwardOutcome::response(500, "b"), "b"},
        {"empty 299", request, ForwardOutcome::response(299, ""), std::nullopt},
        {"empty 300", request, ForwardOutcome::response(300, ""), httpErrorResponse(request, 300)},
        {"empty 199", request, ForwardOutcome::response(199, ""), httpErrorResponse(request, 199)},
        {"empty failure, no id", notification, ForwardOutcome::response(500, ""), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answerFor(row.line, row.outcome, settingsFile), row.expected);
    }
}

// The answer for a Pelmox that does not answer names the settings' switch, and for a Pelmox
// without a display the user default and the file it is in, as one JSON string however odd the
// path.
TEST(JsonRpcLinesTest, ConnectionErrorNamesTheSwitchAndItsFile) {
    const auto parsed = nlohmann::json::parse(connectionErrorResponse(R"({"id":3})", settingsFile), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["id"], 3);
    EXPECT_EQ(parsed["error"]["message"],
              "Pelmox MCP server isn't running. Open Pelmox and turn the MCP server on in Settings \xE2\x86\x92 MCP "
              "Server. Without a display: quit Pelmox, set \"Pelmox.mcpServerEnabled\": true in " +
                  settingsFile.string() + " and start it again.");
}

// A 401 to a request that went without a token says that none was written, not that it is stale.
TEST(JsonRpcLinesTest, Unauthorized401SaysWhetherATokenWasSent) {
    const std::string request = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    auto withoutToken = ForwardOutcome::response(401, "");
    withoutToken.sentWithoutToken = true;
    struct Case {
        const char* name;
        ForwardOutcome outcome;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"token sent", ForwardOutcome::response(401, ""),
         "Pelmox MCP server rejected the request (401 Unauthorized). The MCP token may be stale \xE2\x80\x94 reopen "
         "Pelmox or reconfigure the MCP server in Settings."},
        {"no token", withoutToken,
         "Pelmox MCP server rejected the request (401 Unauthorized): no MCP token was written for this user. Turn "
         "the MCP server on in Pelmox (Settings \xE2\x86\x92 MCP Server), which writes it, and try again."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto answer = answerFor(request, row.outcome, settingsFile);
        ASSERT_TRUE(answer);
        EXPECT_EQ(nlohmann::json::parse(*answer)["error"]["message"], row.message);
    }
}

// The id of an over-long line, found as far as the line goes: answered with it, or not at all.
TEST(JsonRpcLinesTest, OverlongLineIsAnsweredWhenItShowsAnId) {
    struct Case {
        const char* start;
        std::optional<std::string> idLiteral;
    };
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"x":"aaaa)", "7"},
        {R"({"params":[1,{"id":3}],"id":"a\"b","x":")", R"("a\"b")"},
        {R"({"id":1.5,"p)", "1.5"},
        {R"({"id":{"a":1},"p)", "null"},
        {R"({"id":null,"p)", "null"},
        {R"({"id":true)", "null"},
        {R"({"params":{"id":1,"x":"aa)", std::nullopt},  // only a nested id so far
        {R"({"method":"notifications/x","params":"aaa)", std::nullopt},
        {R"([{"id":1},{"id":2)", std::nullopt},  // a batch
        {R"({"id")", std::nullopt},              // the value is cut off
        {"not json at all", std::nullopt},
        {"", std::nullopt},
        // The official SDK writes the id after the params.
        {R"({"method":"tools/call","params":{"id":"inner","a":["}",{"b":"\\\"]"}]},"jsonrpc":"2.0","id":42})", "42"},
        {R"({"params":"x","id":"last"})", R"("last")"},
        {R"({"id":1,"params":{},"id":2})", "2"},  // the later member, as the endpoint reads it
        {R"({"id":5,"p":1})", "5"},
        {R"({"idx":5,"i":6})", std::nullopt},
        {R"(  {  "id"  :  -3e2  }  )", "-300.0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.start);
        TopLevelIDScanner scanner;
        scanner.feed(row.start);
        const auto answer = overlongLineResponse(scanner.idText());
        if (!row.idLiteral) {
            EXPECT_EQ(answer, std::nullopt);
            continue;
        }
        EXPECT_EQ(answer, R"({"jsonrpc":"2.0","id":)" + *row.idLiteral +
                              R"(,"error":{"code":-32603,"message":"Pelmox MCP server returned HTTP 413."}})");
    }
}

// The scanner sees the line in pieces of any size and keeps only a bounded id.
TEST(JsonRpcLinesTest, TheIdScannerReadsTheLineInPieces) {
    const std::string params(3 << 20, 'p');
    const std::string line = R"({"jsonrpc":"2.0","method":"tools/call","params":{"blob":")" + params + R"("},"id":"req-7"})";
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
        SCOPED_TRACE(piece);
        TopLevelIDScanner scanner;
        for (std::size_t at = 0; at < line.size(); at += piece) scanner.feed(std::string_view(line).substr(at, piece));
        EXPECT_EQ(scanner.idText(), R"("req-7")");
    }
    TopLevelIDScanner huge;
    huge.feed(R"({"id":")" + std::string(TopLevelIDScanner::maxIDBytes + 10, 'i') + R"(","x":1})");
    EXPECT_EQ(huge.idText(), "null") << "an id too long to hold is answered as null";
}

}  // namespace
}  // namespace pelmox
