// The reply of the endpoint to each kind of request, over real loopback sockets.

#include <gtest/gtest.h>

#include "Platform/Logging/Logger.h"
#include "Services/MCP/TransportFixture.h"

namespace pelmox {
namespace {

using test::httpRequest;

// Adds nothing to the shared fixture but a suite name of its own. The tests call startTransport
// first and only then use port_, postBody or post.
class MCPHTTPRepliesTest : public test::TransportTest {};

// 40 bytes long, so the rows with "Content-Length : 40" and "+40" state the right number and are
// refused for their form alone.
const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
// Expected when the body gives no usable message: empty, cut short, a batch array, or an object
// without a method. The HTTP status is 200 all the same.
const std::string parseErrorBody = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
// Expected for JSON that could be read but has a wrong version, or an id that is a boolean, an
// object or an array. The id in the reply is null even where the request had a usable id of 1.
const std::string invalidRequestBody =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
// For rows that build their own head with httpRequest and so have to show the token themselves;
// postBody already includes it.
const std::string bearer = std::string("Authorization: Bearer ") + test::testToken;

// Faults at the HTTP level get a 4xx status and an empty body, while faults in the JSON-RPC
// message get status 200 with an error object. A client therefore has to look at both.
TEST_F(MCPHTTPRepliesTest, EachRequestGetsItsReply) {
    // Created before the transport starts, so that messages logged during the start are searched
    // for the token as well.
    LogCapture capture;
    startTransport();
    // Built after startTransport because it contains the port.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_);
    const std::string post = "POST /mcp HTTP/1.1";

    struct Row {
        const char* name;
        std::string request;
        int status;
        std::string body;
        // Only what is particular to a row; connection and content-length are checked for every
        // reply. Names are in lower case, as in the lookups of the loop.
        std::map<std::string, std::string> headers = {};
    };
    const std::map<std::string, std::string> json = {{"content-type", "application/json"}};
    // A message without an id, or with a null one, is a notification: 202 and no body. The port in
    // Host is not compared with the listener's, so LOCALHOST:1 passes. The slash in tools/list
    // comes back as \/, which is the same string in JSON. For the nan row the result cannot be
    // encoded, so a fixed error with a null id takes its place, although the request had id 1.
    const Row rows[] = {
        {"what the bridge sends", postBody(ping), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})", json},
        {"string id, slash escaped", postBody(R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})"), 200,
         R"({"jsonrpc":"2.0","id":"a","result":{"echo":"tools\/list"}})", json},
        {"notification", postBody(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), 202, ""},
        {"null id is a notification", postBody(R"({"jsonrpc":"2.0","id":null,"method":"ping"})"), 202, ""},
        {"token header only", httpRequest(post, {host, std::string("x-pelmox-mcp-token: ") + test::testToken}, ping),
         200, R"({"jsonrpc":"2.0","id":1,"result":{}})", json},
        {"scheme and header name in other case",
         httpRequest(post, {host, std::string("authorization: BEARER ") + test::testToken}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})", json},
        {"wrong bearer beats right token header",
         httpRequest(post, {host, "Authorization: Bearer nope", std::string("x-pelmox-mcp-token: ") + test::testToken},
                     ping),
         401, "", {{"www-authenticate", "Bearer"}}},
        {"no token", httpRequest(post, {host}, ping), 401, "", {{"www-authenticate", "Bearer"}}},
        {"wrong token", httpRequest(post, {host, "Authorization: Bearer tok-Secret-4"}, ping), 401, ""},
        {"foreign Origin", postBody(ping, {"Origin: http://evil.example.com"}), 403, ""},
        {"loopback Origin of a local page", postBody(ping, {"Origin: http://localhost:5173"}), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})", json},
        {"loopback Origin without the token", httpRequest(post, {host, "Origin: http://127.0.0.1"}, ping), 401, ""},
        {"two Host lines", httpRequest(post, {host, host, bearer}, ping), 400, ""},
        {"Host port not a number", httpRequest(post, {"Host: 127.0.0.1:http", bearer}, ping), 400, ""},
        {"two different lengths", httpRequest(post, {host, bearer, "Content-Length: 40", "Content-Length: 4"}, ping),
         400, ""},
        {"space before the colon", httpRequest(post, {host, bearer, "Content-Length : 40"}, ping), 400, ""},
        {"signed length", httpRequest(post, {host, bearer, "Content-Length: +40"}, ping), 400, ""},
        {"foreign Host", httpRequest(post, {"Host: example.com", bearer}, ping), 403, ""},
        {"Host localhost with port", httpRequest(post, {"Host: LOCALHOST:1", bearer}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"Host IPv6 loopback", httpRequest(post, {"Host: [::1]:1", bearer}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"no Host, no version", httpRequest("POST /mcp", {bearer}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"GET", httpRequest("GET /mcp HTTP/1.1", {host, bearer}, ""), 405, "", {{"allow", "POST, OPTIONS"}}},
        {"OPTIONS anywhere", httpRequest("OPTIONS /elsewhere HTTP/1.1", {host, bearer}, ""), 204, ""},
        {"other path", httpRequest("POST /other HTTP/1.1", {host, bearer}, ping), 404, ""},
        {"query dropped", httpRequest("POST /mcp?session=1 HTTP/1.1", {host, bearer}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"root path, lower-case method", httpRequest("post / HTTP/1.1", {host, bearer}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"JSON with charset", httpRequest(post, {host, bearer, "Content-Type: Application/JSON; charset=utf-8"}, ping),
         200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"not JSON", httpRequest(post, {host, bearer, "Content-Type: text/plain"}, ping), 415, ""},
        {"chunked", httpRequest(post, {host, bearer, "Transfer-Encoding: chunked"}, "0\r\n\r\n", false), 400, ""},
        {"chunked without token", httpRequest(post, {host, "Transfer-Encoding: chunked"}, "0\r\n\r\n", false), 401,
         ""},
        {"content length not a number", httpRequest(post, {host, bearer, "Content-Length: 12x"}, ping), 400, ""},
        {"content length above the cap", httpRequest(post, {host, bearer, "Content-Length: 1048577"}, ping), 400,
         ""},
        {"one-word request line", httpRequest("POST", {host, bearer}, ping), 400, ""},
        {"header line without a colon", httpRequest(post, {host, bearer, "X-Note"}, ping), 400, ""},
        {"folded header line", httpRequest(post, {host, bearer, "X-Note: a", " continued"}, ping), 400, ""},
        {"NUL in a header value", httpRequest(post, {host, bearer, std::string("X-Note: a\0b", 11)}, ping), 400, ""},
        {"protocol version not HTTP/1.x", httpRequest("POST /mcp HTTP/9.9", {host, bearer}, ping), 400, ""},
        {"HTTP/1.0", httpRequest("POST /mcp HTTP/1.0", {host, bearer}, ping), 200,
         R"({"jsonrpc":"2.0","id":1,"result":{}})", json},
        {"LF line ends, answered at once", "POST /mcp HTTP/1.1\n" + host + "\n" + bearer + "\n\n" + ping, 400, ""},
        {"JSON-RPC version 1.0", postBody(R"({"jsonrpc":"1.0","id":1,"method":"ping"})"), 200, invalidRequestBody,
         json},
        {"JSON-RPC version empty", postBody(R"({"jsonrpc":"","id":1,"method":"ping"})"), 200, invalidRequestBody, json},
        {"empty body", postBody(""), 200, parseErrorBody, json},
        {"invalid JSON", postBody("{\"jsonrpc\":"), 200, parseErrorBody, json},
        {"batch array", postBody("[" + ping + "]"), 200, parseErrorBody, json},
        {"missing method", postBody(R"({"jsonrpc":"2.0","id":1})"), 200, parseErrorBody, json},
        {"boolean id", postBody(R"({"jsonrpc":"2.0","id":true,"method":"ping"})"), 200, invalidRequestBody, json},
        {"object id", postBody(R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})"), 200, invalidRequestBody, json},
        {"array id", postBody(R"({"jsonrpc":"2.0","id":[1],"method":"tools/call"})"), 200, invalidRequestBody, json},
        {"result that cannot be encoded", postBody(R"({"jsonrpc":"2.0","id":1,"method":"nan"})"), 200,
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"encode failed"}})", json},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto received = test::roundTrip(port_, row.request);
        // The server has to close the connection itself after replying; the bytes read up to that
        // close are its whole answer.
        EXPECT_TRUE(received.closedByPeer);
        auto reply = test::parseReply(received.bytes);
        // Fatal, because the lines below dereference the reply. The raw bytes go into the message,
        // since there is no parsed status to show.
        ASSERT_TRUE(reply.has_value()) << received.bytes;
        EXPECT_EQ(reply->status, row.status) << reply->statusLine;
        EXPECT_EQ(reply->body, row.body);
        EXPECT_EQ(reply->headers["connection"], "close");
        // Required even without a body: the 204 for OPTIONS has to say content-length 0.
        EXPECT_EQ(reply->headers["content-length"], std::to_string(row.body.size()));
        for (const auto& [name, value] : row.headers) EXPECT_EQ(reply->headers[name], value) << name;
    }
    // The loop compares the header with the size of the row's own text. The fixed 77 pins the size
    // of the encode error independently of that.
    EXPECT_EQ(std::string(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"encode failed"}})").size(),
              77u);
    // The rows above sent the token in two different headers, on accepted and refused requests
    // alike, so a log message quoting either header on one of those paths is caught here.
    for (const auto& entry : capture.entries()) EXPECT_EQ(entry.message.find(test::testToken), std::string::npos);
}

// The third argument is the token in force, here none. post shows the token that a transport
// started with its defaults accepts, and still gets 401: an unset token closes the endpoint
// instead of opening it.
TEST_F(MCPHTTPRepliesTest, WithoutATokenEveryRequestIsRefused) {
    startTransport(test::echoRoute, {}, std::nullopt);
    const auto reply = post(ping);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 401);
}

// Two limits with two statuses: 413 when head and body together pass the request cap, 431 when
// bytes pile up without completing a head. Neither is the 400 for a declared length above the cap,
// which the head alone gives away.
TEST_F(MCPHTTPRepliesTest, ARequestOverTheSizeCapGets413) {
    startTransport();
    // A declared length at the cap passes the head check, but head and body together exceed it.
    const std::string body(MCPHTTPTransport::maxRequestBytes, ' ');
    // The body fills the cap by itself, so the bytes of the head are what push the total over it.
    test::TestConnection connection(port_);
    connection.send(postBody(body));
    const auto reply = test::parseReply(connection.readToEnd().bytes);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->body, "");

    // No length at all, just bytes that never form a head: refused once they pass the head's
    // own cap, long before the request cap.
    test::TestConnection flood(port_);
    // One byte more than the request cap, so a server that checked only that cap would answer 413.
    // The 431 shows that the limit on the head applied first.
    flood.send(std::string(MCPHTTPTransport::maxRequestBytes + 1, 'x'));
    const auto floodReply = test::parseReply(flood.readToEnd().bytes);
    ASSERT_TRUE(floodReply.has_value());
    EXPECT_EQ(floodReply->status, 431);
}

// Sends two complete requests in one piece, with ids 1 and 2 to tell which one was answered. A
// client that wants a second answer has to open a new connection.
TEST_F(MCPHTTPRepliesTest, OnlyTheFirstRequestOnAConnectionIsAnswered) {
    startTransport();
    const std::string two = postBody(ping) + postBody(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    const auto received = test::roundTrip(port_, two);
    const auto reply = test::parseReply(received.bytes);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST_F(MCPHTTPRepliesTest, ABodyShorterThanDeclaredWaitsForTheRest) {
    startTransport();
    const std::string request = postBody(ping);
    test::TestConnection connection(port_);
    // Holds back the last five bytes, ing"}, so that 35 of the 40 body bytes go out first. The
    // server has to keep waiting instead of parsing the cut JSON, which would give a parse error.
    // TCP may still join the two sends, and the reply must then be the same.
    connection.send(request.substr(0, request.size() - 5));
    connection.send(request.substr(request.size() - 5));
    const auto reply = test::parseReply(connection.readToEnd().bytes);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);
}

// Both far larger than what one read takes or the sockets' buffers hold: a request sent at once
// is read to its end without any more bytes arriving, and a reply the client reads only once it
// has been handed over is written as the client takes it.
TEST_F(MCPHTTPRepliesTest, LargeRequestsAndRepliesArriveWhole) {
    // Holds the routed message until the test answers it, so the test decides when the reply comes
    // into being.
    test::HeldRoutes routes;
    startTransport(routes.route());
    // The 1024 bytes left below the cap have to hold the head and the JSON around the padding;
    // without that room the request would get 413.
    const std::string padding(MCPHTTPTransport::maxRequestBytes - 1024, 'p');
    test::TestConnection connection(port_);
    connection.send(postBody(R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"pad":")" + padding + R"("}})"));
    // Getting a message here means that the whole body has arrived and been parsed, before a byte
    // of the reply exists.
    auto [request, reply] = routes.next();
    // 24 << 20 is 25165824 bytes, or 24 MiB.
    const std::string big(24 << 20, 'x');
    // The id is taken from the routed request, so the 3 in the expected body also shows that it
    // came through the large message intact.
    reply(JSONRPCResponse::success(request.id, JSONValue::object({{"big", big}})));
    const auto answered = test::parseReply(connection.readToEnd().bytes);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->status, 200);
    // Compares the full text, because a status and a length alone would not show a part that was
    // repeated or out of place.
    EXPECT_EQ(answered->body, R"({"jsonrpc":"2.0","id":3,"result":{"big":")" + big + R"("}})");
}

}  // namespace
}  // namespace pelmox
