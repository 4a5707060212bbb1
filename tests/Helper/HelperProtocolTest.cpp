/*
 * Pins down the JSON messages exchanged with the helper, in both directions. The method table
 * returned by helperMethods drives the request tests: each entry is encoded, turned into text,
 * parsed and decoded, and must come back equal. Replies are compared with literal wire text and
 * decoded again, which needs the method as well as the JSON, because a reply does not name the
 * method it answers. Malformed input must end in an exception whose text names the faulty member,
 * and a bad request also tells through its optional id whether it can be answered.
 */
#include <gtest/gtest.h>

#include <set>

#include "Helper/HelperCapabilities.h"
#include "Helper/HelperProtocol.h"
#include "Helper/HelperState.h"

namespace pelmox {
namespace {

TEST(HelperProtocolTest, SharedConstants) {
    EXPECT_EQ(PelmoxHelperMachServiceName, "com.pelmox.app.helper");
    EXPECT_EQ(PelmoxHelperBundleIdentifier, "com.pelmox.app.helper");
    EXPECT_EQ(PelmoxAppBundleIdentifier, "com.pelmox.app");
    EXPECT_EQ(PelmoxHelperError::domain, "PelmoxHelperError");
    // Comparing sets leaves the order open but proves the four codes distinct: if two were equal,
    // the left set would hold three values and the test would fail.
    EXPECT_EQ((std::set<int>{PelmoxHelperError::codeOutOfRange, PelmoxHelperError::codeSMCWriteFailed,
                             PelmoxHelperError::codePMAssertionFailed, PelmoxHelperError::codeUnsupportedCapability}),
              (std::set<int>{400, 500, 501, 503}));
}

// The position in this list is part of the contract: entry i must have the enumerator with value
// i, so a new method goes at the end of the enum, the table and this list alike.
TEST(HelperProtocolTest, MethodTableIsCompleteAndInInterfaceOrder) {
    const std::vector<std::string_view> selectors{
        "pingWithReply:", "capabilitiesWithReply:", "setChargeLimit:reply:", "clearChargeLimitWithReply:",
        "forceDischarge:reply:", "setClamshellKeepAwake:reply:", "releaseLimitUntilFullThenRestoreWithReply:",
        "cancelTopUpWithReply:", "getStateWithReply:", "resetAllSMCKeysWithReply:", "quit",
        "setSailingBand:reply:"};
    const auto& methods = helperMethods();
    // Must stop the test on a mismatch, because the loop indexes selectors with positions of the
    // table.
    ASSERT_EQ(methods.size(), selectors.size());
    for (std::size_t i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(std::string(methods[i].name));
        EXPECT_EQ(methods[i].selector, selectors[i]);
        EXPECT_EQ(static_cast<std::size_t>(methods[i].method), i);
        // Addresses are compared, not values: both lookups must hand back the table's own entry,
        // so callers may keep the pointer or reference.
        EXPECT_EQ(findHelperMethod(methods[i].name), &methods[i]);
        EXPECT_EQ(&helperMethodInfo(methods[i].method), &methods[i]);
    }
    // An unknown name gives a null pointer. The match is case-sensitive, so "SetChargeLimit" fails
    // although "setChargeLimit" is in the table.
    EXPECT_EQ(findHelperMethod("writeKey"), nullptr);
    EXPECT_EQ(findHelperMethod("SetChargeLimit"), nullptr);
}

TEST(HelperProtocolTest, EveryRequestRoundTrips) {
    for (const auto& info : helperMethods()) {
        SCOPED_TRACE(std::string(info.name));
        // The argument fields start at 0 and false. A method without an argument keeps them, and
        // decoding must produce the same values for the equality below to hold.
        HelperRequest request{41, info.method, 0, false};
        // 255 is the largest value of an unsigned 8-bit argument. It passes here although it is no
        // valid charge percentage: the codec checks the type, and the range 20 to 100 is checked
        // by SMCWriter.
        if (info.argument == HelperArgument::percent) request.percent = 255;
        if (info.argument == HelperArgument::flag) request.flag = true;
        // Going through text and back makes sure the request survives real serialization, not just
        // a copy of the JSON object in memory.
        const nlohmann::json json = nlohmann::json::parse(request.toJson().dump());
        EXPECT_EQ(json["method"], std::string(info.name));
        EXPECT_EQ(decodeHelperRequest(json), request);
    }
    // The percent field serves two methods under different wire names: 80 is written as "limit"
    // for setChargeLimit, and 3 is written as "band" for setSailingBand.
    EXPECT_EQ(HelperRequest({7, HelperMethod::setChargeLimit, 80, false}).toJson(),
              nlohmann::json::parse(R"({"id":7,"method":"setChargeLimit","args":{"limit":80}})"));
    EXPECT_EQ(HelperRequest({8, HelperMethod::setSailingBand, 3, false}).toJson(),
              nlohmann::json::parse(R"({"id":8,"method":"setSailingBand","args":{"band":3}})"));
    // 9007199254740991 is 2^53 - 1, the largest id accepted; one more is refused in the next test.
    // The request also has no args, which is fine for a method that takes none.
    EXPECT_EQ(decodeHelperRequest(nlohmann::json::parse(R"({"id":9007199254740991,"method":"getState"})")).id,
              helperMaxRequestID);
}

TEST(HelperProtocolTest, MalformedRequests) {
    struct Row {
        const char* text;
        std::optional<std::uint64_t> id;  // set: answered with an error; unset: connection closed
        const char* message;
    };
    // The rows follow the order of the checks: object, id, method, then arguments. An id of the
    // wrong type, sign or size is reported as missing, just like an absent one. Argument names
    // belong to the method: setClamshellKeepAwake wants "armed", so the "enabled" that
    // forceDischarge takes does not satisfy it.
    const std::vector<Row> rows{
        {R"([1, 2])", std::nullopt, "request is not a JSON object"},
        {R"({"method":"ping"})", std::nullopt, "id is missing"},
        {R"({"id":-1,"method":"ping"})", std::nullopt, "id is missing"},
        {R"({"id":1.5,"method":"ping"})", std::nullopt, "id is missing"},
        {R"({"id":"1","method":"ping"})", std::nullopt, "id is missing"},
        {R"({"id":9007199254740992,"method":"ping"})", std::nullopt, "id is missing"},
        {R"({"id":3})", 3, "method is missing"},
        {R"({"id":3,"method":7})", 3, "method is not a string"},
        {R"({"id":3,"method":"writeKey","args":{"key":"BCLM","bytes":[0]}})", 3, "method \"writeKey\" is unknown"},
        {R"({"id":4,"method":"setChargeLimit"})", 4, "limit is missing"},
        {R"({"id":4,"method":"setChargeLimit","args":{"limit":256}})", 4, "limit is not an unsigned 8-bit integer"},
        {R"({"id":4,"method":"setChargeLimit","args":{"limit":-1}})", 4, "limit is not an unsigned 8-bit integer"},
        {R"({"id":4,"method":"setChargeLimit","args":{"limit":"80"}})", 4, "limit is not an integer"},
        {R"({"id":4,"method":"setChargeLimit","args":[80]})", 4, "args is not a JSON object"},
        {R"({"id":5,"method":"forceDischarge","args":{"enabled":1}})", 5, "enabled is not a boolean"},
        {R"({"id":5,"method":"setClamshellKeepAwake","args":{"enabled":true}})", 5, "armed is missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            decodeHelperRequest(nlohmann::json::parse(row.text));
            ADD_FAILURE() << "accepted";
        } catch (const HelperRequestError& error) {
            EXPECT_EQ(error.id, row.id);
            // A substring is enough, so the message may carry more context around the part that
            // matters.
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
            // An error reply needs an id to copy, so it is built just for errors that have one.
            // The code is 400 whatever was wrong with the request.
            if (error.id) {
                const HelperReply reply = HelperReply::rejected(error);
                EXPECT_EQ(reply.toJson()["error"]["code"], 400);
                EXPECT_EQ(reply.toJson()["id"], *row.id);
            }
        }
    }
    // Arguments a method does not take are ignored; a null args object counts as none.
    EXPECT_EQ(decodeHelperRequest(nlohmann::json::parse(R"({"id":1,"method":"ping","args":{"x":1}})")).method,
              HelperMethod::ping);
    EXPECT_EQ(decodeHelperRequest(nlohmann::json::parse(R"({"id":1,"method":"quit","args":null})")).method,
              HelperMethod::quit);
}

TEST(HelperProtocolTest, RepliesOfEveryKind) {
    const HelperCapabilities capabilities{true, false, true, false, false};
    // The SMC result appears twice: inside the message for people and as its own field for
    // programs.
    const HelperErrorInfo smcError{"PelmoxHelperError", 500, "kSMCWriteKey failed (kIOReturn=0, smcResult=132)", 132};
    struct Row {
        HelperMethod method;
        HelperReply reply;
        const char* wire;
    };
    // The json delimiter on one raw string is needed because its message ends in a parenthesis
    // followed by a quote, which would close a plain raw string early. A null data value is kept
    // on the wire, and an error without an SMC result writes no smcResult key.
    const std::vector<Row> rows{
        {HelperMethod::ping, HelperReply::pid(1, 4242), R"({"id":1,"pid":4242})"},
        {HelperMethod::capabilities, HelperReply::withData(2, capabilities.toJson()),
         R"({"id":2,"data":{"tahoeCharging":true,"preTahoeCharging":false,"tahoeDischarge":true,
             "preTahoeDischarge":false,"nativeCharging":false}})"},
        {HelperMethod::getState, HelperReply::withData(3, nullptr), R"({"id":3,"data":null})"},
        {HelperMethod::setChargeLimit, HelperReply::succeeded(4), R"({"id":4,"success":true})"},
        {HelperMethod::setChargeLimit, HelperReply::failed(5, smcError),
         R"json({"id":5,"success":false,"error":{"domain":"PelmoxHelperError","code":500,
             "message":"kSMCWriteKey failed (kIOReturn=0, smcResult=132)","smcResult":132}})json"},
        {HelperMethod::forceDischarge,
         HelperReply::failed(6, {"PelmoxHelperError", 503, "Force discharge unsupported", std::nullopt}),
         R"({"id":6,"success":false,"error":{"domain":"PelmoxHelperError","code":503,
             "message":"Force discharge unsupported"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wire);
        EXPECT_EQ(row.reply.toJson(), nlohmann::json::parse(row.wire));
        // The id can be read before the method is known, so a receiver can look up the pending
        // request first and then decode the reply with that request's method.
        EXPECT_EQ(helperReplyID(nlohmann::json::parse(row.wire)), row.reply.id);
        EXPECT_EQ(decodeHelperReply(nlohmann::json::parse(row.wire), row.method), row.reply);
    }
    // A whole state record must pass through the data member unchanged. The wire form carries
    // dates as seconds since the reference date, hence the date form given when reading it back.
    const auto state = decodeHelperReply(HelperReply::withData(8, HelperState::empty().wireJson()).toJson(),
                                         HelperMethod::getState);
    EXPECT_EQ(HelperState::fromJson(state.data, HelperState::DateForm::referenceSeconds), HelperState::empty());
}

// Every method with a success reply can carry an error with a message and an SMC result byte.
TEST(HelperProtocolTest, ErrorRepliesDecodeForEverySuccessMethod) {
    for (const auto& info : helperMethods()) {
        // Other reply kinds, such as the pid of ping or the data of getState, have no success
        // member to decode.
        if (info.reply != HelperReplyKind::success) continue;
        SCOPED_TRACE(std::string(info.name));
        const auto reply = decodeHelperReply(
            nlohmann::json::parse(R"json({"id":12,"success":false,"error":{"domain":"PelmoxHelperError","code":500,
                                     "message":"kSMCWriteKey failed (kIOReturn=0, smcResult=133)","smcResult":133}})json"),
            info.method);
        // Stops here if the error is absent, since the next line dereferences it.
        ASSERT_TRUE(reply.error.has_value());
        EXPECT_EQ(reply.error->smcResult, 133);
        EXPECT_FALSE(reply.success);
    }
}

TEST(HelperProtocolTest, MalformedReplies) {
    struct Row {
        HelperMethod method;
        const char* text;
        const char* message;
    };
    // Data must be present, though it may be null, and text that merely contains JSON is no
    // object. Success and error must agree: false needs an error, true forbids one. An smcResult
    // of 300 does not fit in a byte. For quit even a well-formed reply is refused, because that
    // method has none.
    const std::vector<Row> rows{
        {HelperMethod::ping, R"({"pid":1})", "id is missing"},
        {HelperMethod::ping, R"({"id":1})", "pid is missing"},
        {HelperMethod::ping, R"({"id":1,"pid":-3})", "pid is negative"},
        {HelperMethod::getState, R"({"id":1})", "data is missing"},
        {HelperMethod::getState, R"({"id":1,"data":"{}"})", "data is not a JSON object"},
        {HelperMethod::cancelTopUp, R"({"id":1,"success":false})", "success false without error"},
        {HelperMethod::cancelTopUp, R"({"id":1,"success":true,"error":{"domain":"d","code":1,"message":"m"}})",
         "error comes with success true"},
        {HelperMethod::cancelTopUp, R"({"id":1,"success":false,"error":{"domain":"d","code":500}})",
         "message is missing"},
        {HelperMethod::cancelTopUp,
         R"({"id":1,"success":false,"error":{"domain":"d","code":500,"message":"m","smcResult":300}})",
         "smcResult is out of range"},
        {HelperMethod::quit, R"({"id":1})", "has no reply"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            decodeHelperReply(nlohmann::json::parse(row.text), row.method);
            // Reached only when decoding did not throw; without it an accepted bad reply would
            // pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace pelmox
