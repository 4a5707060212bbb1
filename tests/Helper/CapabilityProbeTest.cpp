/*
 * Checks which charging and discharging mechanisms SMCWriter detects from the keys a simulated
 * controller holds, and how HelperCapabilities derives answers from its flags and converts to and
 * from JSON. The probe tests prepare a key store on disk, open a connection on it and pass that to
 * a writer. The tables fill HelperCapabilities by position, in the order tahoeCharging,
 * preTahoeCharging, tahoeDischarge, preTahoeDischarge, nativeCharging, so reordering its members
 * would silently change what the rows mean.
 */
#include <gtest/gtest.h>

#include "Helper/HelperCapabilities.h"
#include "PelmoxHelper/SMCWriter.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// A controller holding exactly `keys` among the probed ones.
std::shared_ptr<SimulatedSmcConnection> controllerWith(const test::TempDir& dir, const std::vector<std::string>& keys) {
    // The store starts with both key sets and loses whatever was not asked for. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(SimulatedSmcStore::update(dir.path(), SmcKeySet::both, [&](SimulatedSmcStore& store) {
                  for (const char* key : {"CHTE", "CH0B", "CH0C", "CHIE", "CH0I", "CH0J"}) {
                      if (std::find(keys.begin(), keys.end(), key) == keys.end()) store.removeKey(key);
                  }
                  return true;
              }),
              std::nullopt);
    return std::make_shared<SimulatedSmcConnection>(dir.path(), SmcKeySet::both);
}

TEST(CapabilityProbeTest, NewerKeySetWins) {
    struct Row {
        std::vector<std::string> keys;
        HelperCapabilities expected;  // nativeCharging stays false in the probe
    };
    // CHTE alone gives the newer charging flag, and CHIE alone the newer discharging flag. The
    // older charging flag needs both CH0B and CH0C, so CH0B by itself gives nothing, while CH0I is
    // enough for older discharging. An older flag stays false when its newer counterpart is found,
    // as in the row with CH0C, CHIE and CH0I.
    const std::vector<Row> rows{
        {{"CHTE", "CH0B", "CH0C", "CHIE", "CH0I", "CH0J"}, {true, false, true, false, false}},
        {{"CHTE", "CHIE"}, {true, false, true, false, false}},
        {{"CH0B", "CH0C", "CH0I", "CH0J"}, {false, true, false, true, false}},
        {{"CH0B"}, {false, false, false, false, false}},
        {{"CH0C", "CHIE", "CH0I"}, {false, false, true, false, false}},
        {{"CH0I"}, {false, false, false, true, false}},
        {{}, {false, false, false, false, false}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        test::TempDir dir;
        SMCWriter writer(controllerWith(dir, rows[i].keys));
        EXPECT_EQ(writer.probeCapabilities(), rows[i].expected);
    }
}

TEST(CapabilityProbeTest, LogsTheProbeAndFillsTheKeyCache) {
    test::TempDir dir;
    auto smc = controllerWith(dir, {"CHTE", "CH0B", "CH0C", "CHIE"});
    SMCWriter writer(smc);
    LogCapture capture;
    const HelperCapabilities capabilities = writer.probeCapabilities();
    // Both older charging keys were found, as metaB and metaC show, yet preTahoeC is false because
    // CHTE takes precedence. The log keeps the two facts apart.
    EXPECT_EQ(capture.count(LogLevel::notice,
                            "capability probe: tahoeC=true preTahoeC=false (metaB=true metaC=true) tahoeD=true "
                            "preTahoeD=false"),
              1u);
    EXPECT_FALSE(capabilities.nativeCharging);

    // Later writes of a probed key need no further key-information request.
    smc->clearCalls();
    EXPECT_EQ(writer.writeKey("CHTE", {1, 0, 0, 0}), std::nullopt);
    // The single call is the write itself. Without the information cached by the probe, a request
    // for it would come first and the count would be higher.
    ASSERT_EQ(smc->calls().size(), 1u);
    EXPECT_EQ(smc->calls()[0].input.data8, SmcCommand::writeKey);
}

TEST(CapabilityProbeTest, WithoutAControllerEverythingIsAbsent) {
    test::TempDir dir;
    auto smc = std::make_shared<SimulatedSmcConnection>(dir.path(), SmcKeySet::both);
    smc->setServiceAvailable(false);
    SMCWriter writer(smc);
    LogCapture capture;
    // A controller that cannot be opened is not reported to the caller as an error: the flags just
    // stay false, and only the fault log tells this from a machine without the keys.
    EXPECT_EQ(writer.probeCapabilities(), HelperCapabilities::none());
    EXPECT_EQ(capture.count(LogLevel::fault, "AppleSMC reopen failed"), 5u);  // one per probed key
}

TEST(HelperCapabilitiesTest, DerivedMembers) {
    struct Row {
        HelperCapabilities capabilities;
        bool canControlCharging;
        bool canForceDischarge;
    };
    // A row sets at most one flag, which shows that each is sufficient by itself. nativeCharging
    // counts for charging but not for discharging.
    const std::vector<Row> rows{
        {HelperCapabilities::none(), false, false},
        {{false, false, false, false, true}, true, false},
        {{true, false, false, false, false}, true, false},
        {{false, true, false, false, false}, true, false},
        {{false, false, true, false, false}, false, true},
        {{false, false, false, true, false}, false, true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].capabilities.canControlCharging(), rows[i].canControlCharging);
        EXPECT_EQ(rows[i].capabilities.canForceDischarge(), rows[i].canForceDischarge);
    }
}

TEST(HelperCapabilitiesTest, JSONRequiresAllFiveBooleans) {
    const HelperCapabilities capabilities{true, false, true, false, true};
    const nlohmann::json json = capabilities.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"tahoeCharging":true,"preTahoeCharging":false,"tahoeDischarge":true,
                                              "preTahoeDischarge":false,"nativeCharging":true})"));
    EXPECT_EQ(HelperCapabilities::fromJson(json), capabilities);

    // A null member is treated as missing, and the number 1 is not accepted for true. In the first
    // row four members are absent, and the message names preTahoeCharging, the first of them in
    // member order.
    const std::vector<std::pair<const char*, const char*>> rejected{
        {R"({"tahoeCharging":true})", "preTahoeCharging is missing"},
        {R"({"tahoeCharging":true,"preTahoeCharging":false,"tahoeDischarge":true,"preTahoeDischarge":false,
             "nativeCharging":1})",
         "nativeCharging is not a boolean"},
        {R"({"tahoeCharging":null,"preTahoeCharging":false,"tahoeDischarge":true,"preTahoeDischarge":false,
             "nativeCharging":true})",
         "tahoeCharging is missing"},
        {R"([true, false, true, false, true])", "not a JSON object"},
    };
    for (const auto& [text, message] : rejected) {
        SCOPED_TRACE(text);
        try {
            HelperCapabilities::fromJson(nlohmann::json::parse(text));
            // Reached only if fromJson() did not throw. ADD_FAILURE records the failure without
            // throwing, so the catch below cannot swallow it.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    // Unknown members are ignored.
    nlohmann::json extra = json;
    extra["futureMechanism"] = true;
    EXPECT_EQ(HelperCapabilities::fromJson(extra), capabilities);
}

}  // namespace
}  // namespace pelmox
