/*
 * Exercises the simulated SMC at the level of its call structs and checks the outcome in the
 * answers, in the JSON store file and through other connections. A request is built by command(),
 * sent by send() and, for writes, given its payload by write(); the file in the folder is the
 * state that connections share. Handles belong to a connection object: one comes from open(), and
 * after close() it is refused. The tests also inject failures, damage the file and let two writers
 * compete for it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// Size and type stay zero unless given, which suits getKeyInfo, where they are what is being asked
// for. Reads and writes have to state those of the key.
SMCParamStruct command(std::string_view key, std::uint8_t data8, std::uint32_t size = 0, std::string_view type = "") {
    SMCParamStruct input{};
    input.key = *smcFourCharCode(key);
    input.data8 = data8;
    input.keyInfo.dataSize = size;
    if (!type.empty()) input.keyInfo.dataType = *smcFourCharCode(type);
    return input;
}

// A failed status means the call was not carried out; with a successful one, output.result still
// has to be checked for the SMC's own refusal.
struct Answer {
    IOReturn status;
    SMCParamStruct output;
};

// The selector can be overridden so that a test can send one the connection does not accept.
Answer send(SmcConnection& smc, SmcConnection::Handle handle, const SMCParamStruct& input,
            std::uint32_t selector = SmcConnection::structSelector) {
    Answer answer{IOReturnCode::success, SMCParamStruct{}};
    answer.status = smc.callStruct(handle, selector, input, answer.output);
    return answer;
}

// Unlike a caller that asks for the key's info first, this takes the size from the number of bytes
// and the type as given, so a mismatch reaches the SMC as it is. The bytes must fit the struct's
// fixed array.
Answer write(SmcConnection& smc, SmcConnection::Handle handle, std::string_view key, std::string_view type,
             std::vector<std::uint8_t> bytes) {
    SMCParamStruct input = command(key, SmcCommand::writeKey, static_cast<std::uint32_t>(bytes.size()), type);
    std::copy(bytes.begin(), bytes.end(), input.bytes);
    return send(smc, handle, input);
}

TEST(SimulatedSmcTest, WriteGoesThroughTheFileToAnotherConnectionAndTheStoreReader) {
    test::TempDir dir;
    SimulatedSmcConnection helperSide(dir.path(), SmcKeySet::newer);
    const auto helper = helperSide.open();
    ASSERT_TRUE(helper.serviceFound);
    ASSERT_EQ(helper.status, IOReturnCode::success);
    ASSERT_NE(helper.handle, SmcConnection::noHandle);

    // The info answer supplies the size and type that the read and write requests below repeat.
    const Answer info = send(helperSide, helper.handle, command("CHTE", SmcCommand::getKeyInfo));
    ASSERT_EQ(info.status, IOReturnCode::success);
    EXPECT_EQ(info.output.result, SmcResult::success);
    EXPECT_EQ(info.output.keyInfo.dataSize, 4u);
    EXPECT_EQ(smcFourCharText(info.output.keyInfo.dataType), "ui32");

    // A second process: its own connection object reads what the first wrote, having read the
    // power-on value before.
    SimulatedSmcConnection appSide(dir.path());
    const auto app = appSide.open();
    const Answer before = send(appSide, app.handle, command("CHTE", SmcCommand::readKey, 4, "ui32"));
    ASSERT_EQ(before.status, IOReturnCode::success);
    EXPECT_EQ(before.output.bytes[0], 0);

    const Answer written = write(helperSide, helper.handle, "CHTE", "ui32", {1, 0, 0, 0});
    ASSERT_EQ(written.status, IOReturnCode::success);
    EXPECT_EQ(written.output.result, SmcResult::success);

    const Answer read = send(appSide, app.handle, command("CHTE", SmcCommand::readKey, 4, "ui32"));
    ASSERT_EQ(read.status, IOReturnCode::success);
    EXPECT_EQ(read.output.result, SmcResult::success);
    // Five bytes are compared for a four-byte key: the fifth must still be zero, so the read fills
    // no more than the key's size.
    EXPECT_EQ(std::vector<std::uint8_t>(read.output.bytes, read.output.bytes + 5),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 0}));

    const auto store = SimulatedSmcStore::load(dir.path());
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(store->chargingInhibited());
    EXPECT_FALSE(store->dischargeForced());
    const auto text = readWholeFile(dir / "smc.json");
    ASSERT_TRUE(text.has_value());
    // The file keeps a value as hex text, two digits a byte: {1, 0, 0, 0} becomes 01000000.
    EXPECT_NE(text->find("\"01000000\""), std::string::npos);
    // Parsing the text by hand must give the same store as load(), so nothing in the comparison
    // depends on how the file was read.
    EXPECT_EQ(SimulatedSmcStore::fromJson(nlohmann::json::parse(*text)), *store);
}

// The order of precedence is the constructor's parameter, then smcKeySet in machine.json, then the
// newer set. That last default also applies when the file names an unknown set, as the row with
// "sideways" shows.
TEST(SimulatedSmcTest, KeySetComesFromTheParameterOrTheMachineFile) {
    struct Row {
        // Empty leaves the choice to the machine file.
        std::optional<SmcKeySet> parameter;
        const char* machineFile;  // contents of machine.json, or nullptr
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Row> rows{
        {SmcKeySet::newer, nullptr, {"CHTE", "CHIE"}, {"CH0B", "CH0C", "CH0I", "CH0J"}},
        {SmcKeySet::older, nullptr, {"CH0B", "CH0C", "CH0I", "CH0J"}, {"CHTE", "CHIE"}},
        {SmcKeySet::both, nullptr, {"CHTE", "CHIE", "CH0B", "CH0C", "CH0I", "CH0J"}, {}},
        {SmcKeySet::none, nullptr, {}, {"CHTE", "CHIE", "CH0B", "CH0C", "CH0I", "CH0J"}},
        {std::nullopt, nullptr, {"CHTE", "CHIE"}, {"CH0B"}},
        {std::nullopt, R"({"smcKeySet": "older"})", {"CH0B", "CH0I"}, {"CHTE", "CHIE"}},
        {std::nullopt, R"({"smcKeySet": "sideways"})", {"CHTE"}, {"CH0B"}},
        {SmcKeySet::both, R"({"smcKeySet": "none"})", {"CHTE", "CH0B"}, {}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // A folder per row, because a store written for one key set would otherwise be found by
        // the next row.
        test::TempDir dir;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the connection is built.
        if (rows[i].machineFile != nullptr) std::ofstream(dir / "machine.json") << rows[i].machineFile;
        SimulatedSmcConnection smc(dir.path(), rows[i].parameter);
        const auto handle = smc.open().handle;
        for (const auto& key : rows[i].present) {
            EXPECT_EQ(send(smc, handle, command(key, SmcCommand::getKeyInfo)).output.result, SmcResult::success) << key;
        }
        for (const auto& key : rows[i].absent) {
            EXPECT_EQ(send(smc, handle, command(key, SmcCommand::getKeyInfo)).output.result, SmcResult::keyNotFound)
                << key;
        }
        // Every store carries the six read-only power rails.
        const auto rails = send(smc, handle, command("PSTR", SmcCommand::getKeyInfo));
        // Also checked in the row without any charge-control keys: the key set decides only about
        // those.
        EXPECT_EQ(rails.output.keyInfo.dataSize, 4u);
        EXPECT_EQ(smcFourCharText(rails.output.keyInfo.dataType), "flt ");
    }
}

TEST(SimulatedSmcTest, RefusedRequestsAnswerTheirCodes) {
    test::TempDir dir;
    SimulatedSmcConnection smc(dir.path(), SmcKeySet::newer);
    const auto handle = smc.open().handle;
    struct Row {
        const char* name;
        SMCParamStruct input;
        std::uint32_t selector;
        IOReturn status;
        std::uint8_t result;
    };
    // Size and type are right for the key, so the only reason left to refuse the write is that a
    // rail is read-only.
    SMCParamStruct railWrite = command("PSTR", SmcCommand::writeKey, 4, "flt ");
    railWrite.bytes[0] = 1;
    // Refusals by the SMC come back as a successful call with a result code. Only the wrong
    // selector fails the call itself.
    const std::vector<Row> rows{
        {"unknown key info", command("ZZZZ", SmcCommand::getKeyInfo), 2, IOReturnCode::success, SmcResult::keyNotFound},
        {"unknown key read", command("ZZZZ", SmcCommand::readKey, 1), 2, IOReturnCode::success, SmcResult::keyNotFound},
        {"read with wrong size", command("CHTE", SmcCommand::readKey, 2, "ui32"), 2, IOReturnCode::success,
         SmcResult::badArgument},
        {"write with wrong type", command("CHTE", SmcCommand::writeKey, 4, "flt "), 2, IOReturnCode::success,
         SmcResult::badArgument},
        {"write to a rail", railWrite, 2, IOReturnCode::success, SmcResult::notWritable},
        {"unknown command", command("CHTE", 42), 2, IOReturnCode::success, SmcResult::badArgument},
        {"wrong selector", command("CHTE", SmcCommand::getKeyInfo), 3, IOReturnCode::badArgument, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Answer answer = send(smc, handle, row.input, row.selector);
        EXPECT_EQ(answer.status, row.status);
        // After a failed call the result carries no answer, so the 0 in the wrong-selector row is
        // a filler and is not compared.
        if (answer.status == IOReturnCode::success) {
            EXPECT_EQ(answer.output.result, row.result);
        }
    }
    // The rail must still have its default although the refused request carried other bytes.
    EXPECT_EQ(SimulatedSmcStore::load(dir.path())->floatValue("PSTR"), 14.2F);
    // A handle that was never given out and one that has been closed are answered alike.
    EXPECT_EQ(send(smc, handle + 100, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::notOpen);
    smc.close(handle);
    EXPECT_EQ(send(smc, handle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::notOpen);
}

TEST(SimulatedSmcTest, InjectedFaults) {
    test::TempDir dir;
    SimulatedSmcConnection smc(dir.path(), SmcKeySet::newer);
    auto handle = smc.open().handle;

    // Kernel errors for the next two calls, which never reach the store.
    smc.failNextCalls(IOReturnCode::error, 2);
    EXPECT_EQ(write(smc, handle, "CHTE", "ui32", {1, 0, 0, 0}).status, IOReturnCode::error);
    EXPECT_EQ(write(smc, handle, "CHTE", "ui32", {1, 0, 0, 0}).status, IOReturnCode::error);
    // Neither open() nor the two failed calls created the file, so load() finds none.
    EXPECT_FALSE(SimulatedSmcStore::load(dir.path())) << "nothing reached the store";
    // The third call is past the injected count of two, goes through and leaves a store behind.
    EXPECT_EQ(write(smc, handle, "CHIE", "hex_", {8}).status, IOReturnCode::success);
    EXPECT_TRUE(SimulatedSmcStore::load(dir.path())->dischargeForced());

    // A stale handle stays stale until it is closed; a new one works.
    smc.makeOpenHandlesStale();
    // Asked twice, to show that the first refusal does not repair the handle.
    EXPECT_EQ(send(smc, handle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::notOpen);
    EXPECT_EQ(send(smc, handle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::notOpen);
    smc.close(handle);
    handle = smc.open().handle;
    EXPECT_EQ(send(smc, handle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::success);
    // Going stale counts neither as a close nor as an open: the two opens are the first one and
    // the one after the explicit close.
    EXPECT_EQ(smc.opens(), 2);
    EXPECT_EQ(smc.closes(), 1);

    // Firmware that ignores a key's writes: success, value kept.
    ASSERT_EQ(SimulatedSmcStore::update(dir.path(), SmcKeySet::newer, [](SimulatedSmcStore& store) {
                  // Works on a copy of the entry, which takes effect only when setKey() puts it
                  // back.
                  auto key = *store.key("CHTE");
                  key.ignoresWrites = true;
                  store.setKey("CHTE", key);
                  return true;
              }),
              std::nullopt);
    // Neither status nor result gives the ignored write away; a caller can notice it only by
    // reading the value back, as the check on the store does here.
    const Answer ignored = write(smc, handle, "CHTE", "ui32", {1, 0, 0, 0});
    EXPECT_EQ(ignored.status, IOReturnCode::success);
    EXPECT_EQ(ignored.output.result, SmcResult::success);
    EXPECT_FALSE(SimulatedSmcStore::load(dir.path())->chargingInhibited());

    // No service, then a refused open.
    smc.setServiceAvailable(false);
    // A missing service is reported by serviceFound, separately from an open that is refused. The
    // service is made available again below so that the second case can be reached.
    EXPECT_FALSE(smc.open().serviceFound);
    smc.setServiceAvailable(true);
    smc.setOpenStatus(IOReturnCode::error);
    const auto refused = smc.open();
    EXPECT_TRUE(refused.serviceFound);
    EXPECT_EQ(refused.status, IOReturnCode::error);
    EXPECT_EQ(refused.handle, SmcConnection::noHandle);

    // Failed calls are recorded too, with their input: the first entry is the first injected
    // error, including the 1 it tried to write to CHTE.
    const auto calls = smc.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, IOReturnCode::error);
    EXPECT_EQ(smcFourCharText(calls[0].input.key), "CHTE");
    EXPECT_EQ(calls[0].input.bytes[0], 1);

    // The record keeps the latest calls only.
    for (std::size_t i = 0; i < SimulatedSmcConnection::maxRecordedCalls; ++i) {
        send(smc, handle, command("CHIE", SmcCommand::getKeyInfo));
    }
    // As many calls as the record holds have just been added, so the earlier entries are all gone,
    // including the CHTE write that was first.
    const auto latest = smc.calls();
    EXPECT_EQ(latest.size(), SimulatedSmcConnection::maxRecordedCalls);
    EXPECT_EQ(smcFourCharText(latest.front().input.key), "CHIE") << "the oldest calls made room";
}

// A damaged file differs from a missing one: a missing store is created on demand, while a damaged
// one makes calls fail and is not replaced with defaults, which would wipe out whatever it held.
TEST(SimulatedSmcTest, UnreadableStoreFailsCallsAndIsLeftAlone) {
    test::TempDir dir;
    std::ofstream(dir / "smc.json") << "{ not json";
    SimulatedSmcConnection smc(dir.path(), SmcKeySet::newer);
    const auto handle = smc.open().handle;
    EXPECT_EQ(send(smc, handle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::error);
    EXPECT_EQ(write(smc, handle, "CHTE", "ui32", {1, 0, 0, 0}).status, IOReturnCode::error);
    // Checked after a write as well as a query, since the write is the call that could have
    // overwritten the text.
    EXPECT_EQ(readWholeFile(dir / "smc.json"), "{ not json");
    EXPECT_FALSE(SimulatedSmcStore::load(dir.path()).has_value());

    // Replaces the file behind the connection's back. The same connection and handle then work
    // again, so the earlier failure was not remembered.
    ASSERT_EQ(writeFileAtomically(dir / "smc.json", SimulatedSmcStore::defaults(SmcKeySet::newer).toJson().dump(), 0600),
              std::nullopt);
    EXPECT_EQ(send(smc, handle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::success)
        << "a store that reads again is used again";
}

TEST(SimulatedSmcTest, StoreRejectsMalformedEntriesByName) {
    // Each text breaks one rule and is paired with the field the error has to name: a digit that
    // is not hex, a type of three characters, a key of five, an empty value, a number for a flag,
    // an unsupported format version, or no keys.
    const std::vector<std::pair<const char*, const char*>> rows{
        {R"({"keys": {"CHTE": {"type": "ui32", "bytes": "0g"}}})", "keys.CHTE.bytes"},
        {R"({"keys": {"CHTE": {"type": "ui3", "bytes": "00"}}})", "keys.CHTE.type"},
        {R"({"keys": {"CHTEX": {"type": "ui32", "bytes": "00"}}})", "CHTEX"},
        {R"({"keys": {"CHTE": {"type": "ui32", "bytes": ""}}})", "keys.CHTE.bytes"},
        {R"({"keys": {"CHTE": {"type": "ui32", "bytes": "00", "writable": 1}}})", "keys.CHTE.writable"},
        {R"({"formatVersion": 2, "keys": {}})", "formatVersion"},
        {R"({"formatVersion": 1})", "keys"},
    };
    for (const auto& [text, field] : rows) {
        SCOPED_TRACE(text);
        try {
            // The texts must be valid JSON: a parse error is not an invalid_argument, so it would
            // escape the handler below.
            SimulatedSmcStore::fromJson(nlohmann::json::parse(text));
            // Reached only when the malformed store was accepted without an exception.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(field), std::string::npos) << error.what();
        }
    }
}

// Two processes' writers changing different keys at once: each write is a read-modify-write
// of the whole file, so without the lock one would undo the other's change.
TEST(SimulatedSmcTest, ConcurrentWritersLoseNoUpdate) {
    test::TempDir dir;
    // The key set must include both CH0I and CH0J, one for each writer, so that neither overwrites
    // the other's key on purpose.
    SimulatedSmcConnection first(dir.path(), SmcKeySet::both);
    SimulatedSmcConnection second(dir.path(), SmcKeySet::both);
    const auto firstHandle = first.open().handle;
    const auto secondHandle = second.open().handle;
    ASSERT_EQ(send(first, firstHandle, command("CHTE", SmcCommand::getKeyInfo)).status, IOReturnCode::success);
    constexpr int rounds = 40;
    // The lambda uses the locals by reference, so the thread has to be joined before they go out
    // of scope and before the file is examined.
    std::thread writer([&] {
        for (int i = 1; i <= rounds; ++i) write(first, firstHandle, "CH0I", "ui8 ", {static_cast<std::uint8_t>(i)});
    });
    // Runs alongside the thread. A lost update would look like this: this side reads the file with
    // CH0I at 39, the thread stores 40, and this side writes its copy back, returning CH0I to 39.
    for (int i = 1; i <= rounds; ++i) write(second, secondHandle, "CH0J", "ui8 ", {static_cast<std::uint8_t>(i)});
    writer.join();
    const auto store = SimulatedSmcStore::load(dir.path());
    ASSERT_TRUE(store.has_value());
    // The braces make a list of one byte with the value 40, not a vector of 40 bytes.
    EXPECT_EQ(store->key("CH0I")->bytes, std::vector<std::uint8_t>{rounds});
    EXPECT_EQ(store->key("CH0J")->bytes, std::vector<std::uint8_t>{rounds});
}

}  // namespace
}  // namespace pelmox
