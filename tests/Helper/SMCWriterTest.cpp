/*
 * Tests the writer of SMC keys against a simulated connection whose key store lives in a temporary
 * directory. A write passes several stages: refusal of forbidden keys, a cached lookup of the
 * key's size and type, zero-filling of the payload, and the call itself with one reopen and retry
 * if the handle is stale. The tests observe these stages from three sides: the recorded calls, the
 * stored bytes and the log. Later tests cover the comparison rule behind verification, the table
 * of engage and release values, and the mapping of errors to reply codes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PelmoxHelper/SMCKeyTable.h"
#include "PelmoxHelper/SMCWriter.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each test its own store directory and a connection to it. Tests create the SMCWriter
// themselves, so they can first change the connection or start a log capture.
class SMCWriterTest : public ::testing::Test {
protected:
    // Replaces the connection object. Call it before creating a writer, which would otherwise keep
    // using the old connection while the test inspects the new one.
    void useKeySet(SmcKeySet keySet) { smc = std::make_shared<SimulatedSmcConnection>(dir.path(), keySet); }

    // Edits the store behind the writer's back, as firmware might. An empty result means the
    // update worked; a failed assertion marks the test as failed but leaves just this function,
    // not the calling test.
    void changeStore(const std::function<void(SimulatedSmcStore&)>& change) {
        ASSERT_EQ(SimulatedSmcStore::update(dir.path(), smc->keySet(), [&](SimulatedSmcStore& store) {
                      change(store);
                      return true;
                  }),
                  std::nullopt);
    }
    // The key must already exist, because its entry is copied to keep the type. Leaving out
    // ignoresWrites switches an earlier setting off again.
    void setStored(const std::string& key, Bytes bytes, bool ignoresWrites = false) {
        changeStore([&](SimulatedSmcStore& store) {
            SimulatedSmcKey entry = *store.key(key);
            entry.bytes = bytes;
            entry.ignoresWrites = ignoresWrites;
            store.setKey(key, entry);
        });
    }
    // Loads the store anew on each call, so it shows what was really saved. The key must exist.
    Bytes stored(const std::string& key) const { return SimulatedSmcStore::load(dir.path())->key(key)->bytes; }

    // Counts recorded calls by their command byte, starting from the last clearCalls. The calls
    // are fetched once so that both iterators belong to the same container.
    std::size_t callsWith(std::uint8_t command) const {
        const auto calls = smc->calls();
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
            return call.input.data8 == command;
        }));
    }

    // Must stay declared before smc, whose initializer uses its path: members are initialized in
    // order of declaration.
    test::TempDir dir;
    std::shared_ptr<SimulatedSmcConnection> smc = std::make_shared<SimulatedSmcConnection>(dir.path(), SmcKeySet::newer);
};

TEST_F(SMCWriterTest, ForbiddenKeysAreNeverSent) {
    // The key is made to exist so that a refusal cannot be mistaken for a missing key, and so that
    // the unchanged 100 at the end proves nothing was written.
    changeStore([](SimulatedSmcStore& store) { store.setKey("BCLM", {"ui8 ", {100}}); });
    SMCWriter writer(smc);
    for (const char* key : {"BCLM", "CHWA", "DISC"}) {
        SCOPED_TRACE(key);
        smc->clearCalls();
        LogCapture capture;
        const auto error = writer.writeKey(key, {1});
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, SMCWriterError::forbiddenKey(key));
        EXPECT_EQ(error->description(), std::string("Refused to write forbidden SMC key ") + key);
        EXPECT_EQ(capture.count(LogLevel::fault, std::string("Refused to write forbidden SMC key ") + key + " — FR-017"), 1u);

        capture.clear();
        const auto verified = writer.writeKeyAndVerify(key, {1});
        EXPECT_EQ(verified.error, SMCWriterError::forbiddenKey(key));
        EXPECT_FALSE(verified.verified);
        // writeKeyAndVerify refuses on its own, before reaching writeKey, so the fault message is
        // not logged on this path.
        EXPECT_EQ(capture.entries().size(), 0u);
        // Not even the key information was requested: the check comes before any call to the
        // connection.
        EXPECT_TRUE(smc->calls().empty());
    }
    EXPECT_EQ(stored("BCLM"), Bytes{100});
}

TEST_F(SMCWriterTest, ShortValueIsZeroFilledAndLongValueRefused) {
    SMCWriter writer(smc);
    ASSERT_EQ(writer.writeKey("CHTE", {1}), std::nullopt);
    const auto calls = smc->calls();
    ASSERT_EQ(calls.size(), 2u);  // key information, then the write
    const SMCParamStruct& sent = calls[1].input;
    EXPECT_EQ(sent.data8, SmcCommand::writeKey);
    // The key travels as a number made of its four ASCII codes, first letter highest: C 43, H 48,
    // T 54, E 45.
    EXPECT_EQ(sent.key, 0x43485445u);
    EXPECT_EQ(sent.keyInfo.dataSize, 4u);
    EXPECT_EQ(smcFourCharText(sent.keyInfo.dataType), "ui32");
    EXPECT_EQ(sent.keyInfo.dataAttributes, 0);
    // All 32 bytes of the buffer are checked, not just the four in use, so that no leftover data
    // is sent along.
    EXPECT_EQ(Bytes(sent.bytes, sent.bytes + 32), [] { Bytes b(32, 0); b[0] = 1; return b; }());
    EXPECT_EQ(stored("CHTE"), (Bytes{1, 0, 0, 0}));

    // A short value is filled up, but five bytes for a four-byte key would have to be cut, so it
    // is refused.
    const auto error = writer.writeKey("CHTE", {1, 0, 0, 0, 0});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, SMCWriterError::payloadSizeMismatch(4, 5));
    EXPECT_EQ(error->description(), "Payload size mismatch (expected=4, actual=5)");
    EXPECT_EQ(smc->calls().size(), 2u);  // cached key information, nothing sent
}

TEST_F(SMCWriterTest, StaleHandleReopensOnceAndRetriesOnce) {
    SMCWriter writer(smc);
    // Puts the key information into the cache, so that the calls counted below belong to the write
    // alone.
    ASSERT_TRUE(writer.readKeyExists("CHTE"));
    smc->clearCalls();
    LogCapture capture;

    smc->makeOpenHandlesStale();
    EXPECT_EQ(writer.writeKey("CHTE", {1, 0, 0, 0}), std::nullopt);
    // One open from construction and one from the recovery; the stale handle was closed in
    // between.
    EXPECT_EQ(smc->opens(), 2);
    EXPECT_EQ(smc->closes(), 1);
    // The attempt that met the stale handle and its single retry.
    EXPECT_EQ(callsWith(SmcCommand::writeKey), 2u);
    EXPECT_EQ(callsWith(SmcCommand::getKeyInfo), 0u);  // the retry reused the key information
    EXPECT_EQ(capture.count(LogLevel::notice, "AppleSMC connection reopened after stale-handle recovery"), 1u);
    EXPECT_EQ(stored("CHTE"), (Bytes{1, 0, 0, 0}));

    // The reopen emptied the cache: the next operation asks for the key information again.
    ASSERT_FALSE(writer.readKey("CHTE").error.has_value());
    EXPECT_EQ(callsWith(SmcCommand::getKeyInfo), 1u);

    // Two stale answers in a row: no second retry, the second code is reported.
    smc->clearCalls();
    // Both codes count as a stale handle. The first triggers the reopen, the second meets the
    // retry and is what the caller gets to see.
    smc->failNextCalls(IOReturnCode::noDevice, 1);
    smc->failNextCalls(IOReturnCode::notOpen, 1);
    const auto error = writer.writeKey("CHTE", {0, 0, 0, 0});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, SMCWriterError::writeFailed(IOReturnCode::notOpen, 0));
    EXPECT_EQ(smc->calls().size(), 2u);
    EXPECT_EQ(error->description(), "kSMCWriteKey failed (kIOReturn=-536870195, smcResult=0)");

    // A kernel error that is not a stale handle is reported without reopening.
    ASSERT_TRUE(writer.readKeyExists("CHTE"));
    // Taken after the line above, which refills the cache emptied by the reopen. With an empty
    // cache the next failure would hit the key information call and be reported as keyInfoFailed
    // instead.
    const int opensBefore = smc->opens();
    smc->failNextCalls(IOReturnCode::error, 1);
    // A failed read is reported with the same writeFailed case as a failed write.
    EXPECT_EQ(writer.readKey("CHTE").error, SMCWriterError::writeFailed(IOReturnCode::error, 0));
    EXPECT_EQ(smc->opens(), opensBefore);
}

TEST_F(SMCWriterTest, KeyInformationFailuresAreNeverCached) {
    SMCWriter writer(smc);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(writer.readKey("CH0B").error, SMCWriterError::keyNotFound("CH0B"));
    }
    // One request per attempt: a missing key is asked for again each time.
    EXPECT_EQ(callsWith(SmcCommand::getKeyInfo), 3u);
    EXPECT_EQ(SMCWriterError::keyNotFound("CH0B").description(), "SMC key CH0B not found on this host");

    // Two failures are needed, because a single stale answer would be repaired by the reopen and
    // retry.
    smc->failNextCalls(IOReturnCode::notOpen, 2);
    EXPECT_EQ(writer.readKey("CHTE").error, SMCWriterError::keyInfoFailed(IOReturnCode::notOpen));
    smc->failNextCalls(IOReturnCode::error, 1);
    // False also covers a failed call, so it does not prove that the key is absent.
    EXPECT_FALSE(writer.readKeyExists("CHTE"));

    // The key appears (a later firmware): found at once, since nothing negative was kept.
    changeStore([](SimulatedSmcStore& store) { store.setKey("CH0B", {"hex_", {2}}); });
    const auto read = writer.readKey("CH0B");
    EXPECT_FALSE(read.error.has_value());
    EXPECT_EQ(read.bytes, Bytes{2});
}

TEST(SMCWriterMatchTest, VerificationRule) {
    struct Row {
        Bytes readBack;
        Bytes expected;
        bool matches;
    };
    // The read-back must be non-empty and at least as long as the expected bytes, start with them,
    // and hold zeros after them. So {1, 0, 0, 0} matches {1}, {1, 0, 0, 1} does not, and {1} is
    // too short for {1, 0}. An empty expectation matches a read-back of zeros, but an empty
    // read-back matches nothing.
    const std::vector<Row> rows{
        {{1, 0, 0, 0}, {1}, true},  {{1, 0, 0, 0}, {1, 0, 0, 0}, true}, {{2, 0}, {2}, true},
        {{2, 1}, {2}, false},       {{1, 0, 0, 1}, {1}, false},         {{}, {}, false},
        {{}, {1}, false},           {{1}, {1, 0}, false},               {{0}, {}, true},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, true}, {{3}, {2}, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(SMCWriter::matches(rows[i].readBack, rows[i].expected), rows[i].matches);
    }
}

TEST_F(SMCWriterTest, WriteAndVerify) {
    SMCWriter writer(smc);

    // Already holding the value: no write at all.
    setStored("CHTE", {1, 0, 0, 0});
    // The write counts below add up from here: 0 after the first call, 1 after the second.
    smc->clearCalls();
    auto outcome = writer.writeKeyAndVerify("CHTE", smcKeyValues("CHTE").engage);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_TRUE(outcome.verified);
    EXPECT_EQ(callsWith(SmcCommand::writeKey), 0u);

    // Written and read back equal.
    outcome = writer.writeKeyAndVerify("CHTE", smcKeyValues("CHTE").release);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_TRUE(outcome.verified);
    EXPECT_EQ(callsWith(SmcCommand::writeKey), 1u);
    EXPECT_EQ(stored("CHTE"), (Bytes{0, 0, 0, 0}));

    // Firmware that keeps a trailing non-zero byte and ignores the write: success, unverified.
    setStored("CHTE", {1, 0, 0, 1}, true);
    // The first read already differs because of the last byte, so the write is sent; the store
    // ignores it, and the second read differs for the same reason.
    outcome = writer.writeKeyAndVerify("CHTE", {1});
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_FALSE(outcome.verified);

    // A failed write is that failure, unverified.
    outcome = writer.writeKeyAndVerify("CH0B", {2});
    // This key is not in the fixture's default key set, so the lookup fails before anything is
    // written.
    EXPECT_EQ(outcome.error, SMCWriterError::keyNotFound("CH0B"));
    EXPECT_FALSE(outcome.verified);
}

TEST_F(SMCWriterTest, KeyTableEngagesAndReleasesTheSimulatedBattery) {
    // The table covers keys of both sets, so a store with just one of them would fail on the
    // others. The switch comes before the writer is created.
    useKeySet(SmcKeySet::both);
    SMCWriter writer(smc);
    std::vector<std::string_view> order;
    for (const auto& entry : smcKeyTable()) {
        order.push_back(entry.key);
        EXPECT_TRUE(writer.writeKeyAndVerify(entry.key, entry.engage).verified) << entry.key;
    }
    // The order of the table is fixed here as well, not just its contents.
    EXPECT_EQ(order, (std::vector<std::string_view>{"CHTE", "CH0B", "CH0C", "CHIE", "CH0I", "CH0J"}));
    auto store = SimulatedSmcStore::load(dir.path());
    EXPECT_TRUE(store->chargingInhibited());
    EXPECT_TRUE(store->dischargeForced());
    EXPECT_EQ(store->key("CHIE")->bytes, Bytes{8});
    for (const auto& entry : smcKeyTable()) EXPECT_EQ(writer.writeKey(entry.key, entry.release), std::nullopt);
    // The earlier load is a snapshot, so the store must be loaded again to see the releases.
    store = SimulatedSmcStore::load(dir.path());
    EXPECT_FALSE(store->chargingInhibited());
    EXPECT_FALSE(store->dischargeForced());
}

TEST_F(SMCWriterTest, WithoutTheServiceEveryCallIsUnavailable) {
    // Set before the writer is created, so that its first attempt to open fails too.
    smc->setServiceAvailable(false);
    LogCapture capture;
    SMCWriter writer(smc);
    // Asking for the connection state does not try to reopen; otherwise the counts below would be
    // higher.
    EXPECT_FALSE(writer.isConnected());
    EXPECT_EQ(writer.readKey("CHTE").error, SMCWriterError::smcUnavailable());
    EXPECT_EQ(writer.writeKey("CHTE", {1}), SMCWriterError::smcUnavailable());
    EXPECT_EQ(writer.writeKeyAndVerify("CHTE", {1}).error, SMCWriterError::smcUnavailable());
    EXPECT_EQ(capture.count(LogLevel::fault, "AppleSMC reopen failed — writes will continue to fail until launchd respawns"),
              4u);  // read, write, and the verify's read and write
    // One message from construction plus one for each of the four failed reopens. A failed read
    // does not end the verify, which goes on to try the write.
    EXPECT_EQ(capture.count(LogLevel::fault, "AppleSMC service not found at init"), 5u);
    EXPECT_EQ(SMCWriterError::smcUnavailable().description(), "AppleSMC service unavailable");

    // The service comes back: the next call reopens.
    smc->setServiceAvailable(true);
    EXPECT_FALSE(writer.readKey("CHTE").error.has_value());
    EXPECT_TRUE(writer.isConnected());
}

TEST_F(SMCWriterTest, RefusedOpenIsLogged) {
    smc->setOpenStatus(IOReturnCode::error);
    LogCapture capture;
    SMCWriter writer(smc);
    // The service exists but refuses to open, which gets its own message with the return code as a
    // signed decimal number.
    EXPECT_EQ(capture.count(LogLevel::fault, "IOServiceOpen(AppleSMC) failed: -536870212"), 1u);
    EXPECT_FALSE(writer.readKeyExists("CHTE"));
}

TEST(SMCWriterValidationTest, ChargeLimitRange) {
    // Both ends of the range are valid.
    for (std::int64_t percent : {20, 21, 80, 100}) {
        SCOPED_TRACE(percent);
        EXPECT_NO_THROW(SMCWriter::validateChargeLimitPercent(percent));
    }
    // The argument is wider than a byte, so -1 reaches the check and is reported as -1 rather than
    // wrapping to 255.
    for (std::int64_t percent : {-1, 0, 19, 101, 255}) {
        SCOPED_TRACE(percent);
        try {
            SMCWriter::validateChargeLimitPercent(percent);
            ADD_FAILURE() << "accepted";
        } catch (const SMCWriterError& error) {
            EXPECT_EQ(error, SMCWriterError::outOfRange(percent));
            EXPECT_EQ(error.description(), "Charge limit " + std::to_string(percent) + " outside [20, 100]");
        }
    }
}

TEST(SMCWriterErrorTest, DescriptionsAndReplyCodes) {
    struct Row {
        SMCWriterError error;
        std::string description;
        int code;
        std::optional<std::uint8_t> smcResult;
    };
    // Code 400 stands for a value out of range, 503 for a key or service the host does not have,
    // and 500 for the remaining cases. Just writeFailed carries an SMC result: there the kernel
    // call returned 0, while the SMC itself answered 132.
    const std::vector<Row> rows{
        {SMCWriterError::forbiddenKey("DISC"), "Refused to write forbidden SMC key DISC", 500, std::nullopt},
        {SMCWriterError::keyInfoFailed(-536870212), "kSMCGetKeyInfo failed (kIOReturn=-536870212)", 500, std::nullopt},
        {SMCWriterError::keyNotFound("CHTE"), "SMC key CHTE not found on this host", 503, std::nullopt},
        {SMCWriterError::writeFailed(0, 132), "kSMCWriteKey failed (kIOReturn=0, smcResult=132)", 500, 132},
        {SMCWriterError::payloadSizeMismatch(1, 4), "Payload size mismatch (expected=1, actual=4)", 500, std::nullopt},
        {SMCWriterError::outOfRange(101), "Charge limit 101 outside [20, 100]", 400, std::nullopt},
        {SMCWriterError::nativeControlFailed("PowerUI rejected charge limit 80"),
         "Native charge control failed: PowerUI rejected charge limit 80", 500, std::nullopt},
        {SMCWriterError::smcUnavailable(), "AppleSMC service unavailable", 503, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.error.description(), row.description);
        // The reply reuses the description as its message, so a changed wording also changes what
        // clients receive.
        const HelperErrorInfo reply = row.error.helperError();
        EXPECT_EQ(reply.domain, "PelmoxHelperError");
        EXPECT_EQ(reply.code, row.code);
        EXPECT_EQ(reply.message, row.description);
        EXPECT_EQ(reply.smcResult, row.smcResult);
    }
}

}  // namespace
}  // namespace pelmox
