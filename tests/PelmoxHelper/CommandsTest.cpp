/*
 * Exercises the helper's commands against a simulated Mac: the reset that zeroes the charging keys
 * and lifts the native limit, and the commands that only report. The reset tests first engage the
 * keys in the simulated store, run the reset, then look at the writes, the stored bytes, the log
 * and the saved state. The other tests call the helper through callbacks and through request
 * records, and read replies to queued commands only after settle.
 */
#include <future>

#include "HelperFixture.h"
#include "PelmoxHelper/SMCKeyTable.h"
#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox::test {
namespace {

// Puts every table key this Mac has into its engaged state by editing the store directly, without
// going through the helper. Keys outside the chosen set are skipped, so the same call suits every
// key set.
void engageEveryKey(HelperFixture& f) {
    // The update reports an error as a value, so nullopt means success. A failing ASSERT returns
    // from this function only, not from the test that called it.
    ASSERT_EQ(SimulatedSmcStore::update(f.macDir(), f.keySet, [](SimulatedSmcStore& store) {
                  for (const auto& entry : smcKeyTable()) {
                      if (const auto* found = store.key(entry.key)) {
                          SimulatedSmcKey key = *found;
                          key.bytes = entry.engage;
                          store.setKey(std::string(entry.key), key);
                      }
                  }
                  return true;
              }),
              std::nullopt);
}

// The key must exist in the current key set, since the lookup is dereferenced unchecked.
void setWritable(HelperFixture& f, const std::string& name, bool writable) {
    ASSERT_EQ(SimulatedSmcStore::update(f.macDir(), f.keySet, [&](SimulatedSmcStore& store) {
                  SimulatedSmcKey key = *store.key(name);
                  key.writable = writable;
                  store.setKey(name, key);
                  return true;
              }),
              std::nullopt);
}

TEST(ResetAllSMCKeysTest, WritesEveryKeyThisMacHasInTableOrder) {
    struct Row {
        const char* name;
        SmcKeySet keySet;
        std::vector<std::string> writes;
    };
    // Each list is the part of the table that the key set contains, in table order. In the row for
    // both sets the newer and older keys therefore interleave: CHIE comes after CH0C, not right
    // after CHTE.
    const std::vector<Row> rows{
        {"newer", SmcKeySet::newer, {"CHTE", "CHIE"}},
        {"older", SmcKeySet::older, {"CH0B", "CH0C", "CH0I", "CH0J"}},
        {"both", SmcKeySet::both, {"CHTE", "CH0B", "CH0C", "CHIE", "CH0I", "CH0J"}},
        {"none", SmcKeySet::none, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row keeps stored keys, saved state and recorded calls from carrying
        // over.
        HelperRig f;
        f.keySet = row.keySet;
        f.smartCharge = std::make_shared<SimulatedSmartCharge>();
        f.boot();
        f.helper->clientDidConnect();
        f.setBattery(90);
        // Gives the helper a limit to maintain, so that the silence checked at the end of the row
        // is an effect of the reset.
        ASSERT_TRUE(f.setChargeLimit(80).success);
        f.smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.limit = 80; });
        engageEveryKey(f);
        // Drops the calls made while setting up, so the writes compared below are those of the
        // reset alone.
        f.smc->clearCalls();
        LogCapture capture;

        const Outcome outcome = f.resetAllSMCKeys();

        EXPECT_TRUE(outcome.success);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(f.smcWrites(), row.writes);
        // Neutral means all zero bytes at the key's own length, which differs between keys.
        for (const auto& key : row.writes) EXPECT_EQ(f.storedKey(key), Bytes(f.storedKey(key).size(), 0)) << key;
        EXPECT_EQ(f.smartCharge->config().limit, 0u);
        EXPECT_EQ(capture.count(LogLevel::error, "resetAll:"), 0u);
        const HelperState stored = f.storedState();
        // The reset stops enforcement but keeps the user's saved limit of 80.
        EXPECT_EQ(stored.chargeLimit, 80);
        EXPECT_EQ(stored.lastWriteAt, HelperDate::fromWallTime(f.clock->now()));
        f.smc->clearCalls();
        f.tick(2);
        // Not even a read is allowed after the reset, because any recorded call would show that
        // the loop still runs.
        EXPECT_TRUE(f.smc->calls().empty()) << "the loop stops";
    }
}

TEST(ResetAllSMCKeysTest, AFailedWriteIsReportedAfterEveryStepRan) {
    HelperRig f;
    f.smartCharge = std::make_shared<SimulatedSmartCharge>();
    f.smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.limit = 80; });
    f.boot();
    engageEveryKey(f);
    // CHTE comes first in the table, so its failure happens before the other steps and shows
    // whether they still run.
    setWritable(f, "CHTE", false);
    LogCapture capture;

    const Outcome outcome = f.resetAllSMCKeys();

    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 500);
    EXPECT_EQ(outcome.error->message, SMCWriterError::writeFailed(0, SmcResult::notWritable).description());
    EXPECT_EQ(outcome.error->smcResult, SmcResult::notWritable);
    EXPECT_EQ(capture.count(LogLevel::error, "resetAll: CHTE failed — kSMCWriteKey failed"), 1u);
    EXPECT_EQ(f.storedKey("CHIE"), Bytes{0});  // the reset went on
    // The native limit is lifted as well, although a key write failed before.
    EXPECT_EQ(f.smartCharge->config().limit, 0u);
}

TEST(ResetAllSMCKeysTest, AFailedNativeRestoreIsReported) {
    HelperRig f;
    f.smartCharge = std::make_shared<SimulatedSmartCharge>();
    f.boot();
    // Set after boot, so that only later calls meet the error.
    f.smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.setError = "The operation couldn't be completed."; });
    LogCapture capture;

    const Outcome outcome = f.resetAllSMCKeys();

    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 500);
    // All key writes succeed here; the native restore alone is enough to turn the outcome into a
    // failure.
    EXPECT_EQ(capture.count(LogLevel::error, "resetAll: native limit restore failed — "), 1u);
}

using ReadOnlyCommandsTest = HelperFixture;

TEST_F(ReadOnlyCommandsTest, AnswerOnTheCallingThreadWhileTheQueueIsBusy) {
    smartCharge = std::make_shared<SimulatedSmartCharge>();
    boot();
    // The queued task blocks until the gate opens, so nothing behind it can run. A shared future
    // is used because the lambda holds its own copy, and a plain future cannot be copied.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    helper->smcQueue().async([opened] { opened.wait(); });

    std::optional<std::uint64_t> pid;
    helper->ping([&](std::uint64_t value) { pid = value; });
    // Read straight after the call, without settle. If ping went through the blocked queue, pid
    // would still be empty.
    EXPECT_EQ(pid, 4242u);

    nlohmann::json capabilities;
    helper->capabilities([&](nlohmann::json data) { capabilities = std::move(data); });
    // Only the capabilities that should be present are set; the comparison covers the remaining
    // fields at their defaults.
    HelperCapabilities expected;
    expected.tahoeCharging = true;
    expected.tahoeDischarge = true;
    expected.nativeCharging = true;
    EXPECT_EQ(HelperCapabilities::fromJson(capabilities), expected);

    nlohmann::json state;
    helper->getState([&](nlohmann::json data) { state = std::move(data); });
    EXPECT_EQ(HelperState::fromJson(state, HelperState::DateForm::referenceSeconds).helperVersion, "2.0.8");

    // Has to come before settle, as the queue stays blocked until the gate opens.
    gate.set_value();
    settle();
}

TEST_F(ReadOnlyCommandsTest, RequestsAreAnsweredWithTheirReplyRecords) {
    boot();
    struct Row {
        HelperRequest request;
        HelperReply expected;
    };
    HelperRequest ping{1, HelperMethod::ping};
    HelperRequest tooLow{2, HelperMethod::setChargeLimit, 19};
    HelperRequest limit{3, HelperMethod::setChargeLimit, 80};
    HelperRequest reset{4, HelperMethod::resetAllSMCKeys};
    HelperErrorInfo outOfRange;
    outOfRange.code = 400;
    outOfRange.message = "Charge limit must be between 20 and 100 (got 19).";
    // The rows share one helper and run in this order. The limit of 80 set by the third is what
    // getState finds at the end, which also shows that the reset in the fourth keeps it.
    const std::vector<Row> rows{
        {ping, HelperReply::pid(1, 4242)},
        {tooLow, HelperReply::failed(2, outOfRange)},
        {limit, HelperReply::succeeded(3)},
        {reset, HelperReply::succeeded(4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request.toJson().dump());
        // Owned jointly with the callback, so a reply that arrives after this iteration has ended
        // still writes to live memory.
        auto reply = std::make_shared<std::optional<HelperReply>>();
        helper->handle(row.request, [reply](HelperReply value) { *reply = std::move(value); });
        settle();
        ASSERT_TRUE(reply->has_value());
        EXPECT_EQ(**reply, row.expected);
    }

    auto reply = std::make_shared<std::optional<HelperReply>>();
    helper->handle(HelperRequest{5, HelperMethod::getState}, [reply](HelperReply value) { *reply = std::move(value); });
    // No settle is needed, because getState answers on the calling thread.
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ((*reply)->kind, HelperReplyKind::data);
    EXPECT_EQ(HelperState::fromJson((*reply)->data, HelperState::DateForm::referenceSeconds).chargeLimit, 80);
}

}  // namespace
}  // namespace pelmox::test
