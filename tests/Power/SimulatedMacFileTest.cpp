#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Power/SimulatedMacFixture.h"

// The simulated Mac's machine file: edits by hand and by another process, files that do not
// parse, a lost folder, the watch that notices the helper's keys.
namespace pelmox {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::ChargeControlSetting;
class SimulatedMacFileTest : public test::SimulatedMacFixture {};

TEST_F(SimulatedMacFileTest, EditedMachineFileIsPickedUpAndAnnounced) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    auto document = machineFile();
    document["adapter"]["connected"] = false;
    document["thermalSensors"] = json::array({{{"name", "Keyboard"}}});
    document["battery"]["futureKey"] = 7;
    writeMachineFile(document);
    clock->advance(1s);
    mac->settle();
    EXPECT_EQ(changes.load(), 1);
    EXPECT_EQ(phaseOf(snapshot()), PowerPhase::draining);

    mac->update([](SimulatedMachine& m) { m.loadWatts = 20; });
    const auto rewritten = machineFile();
    EXPECT_EQ(rewritten["thermalSensors"][0]["name"], "Keyboard") << "keys of later versions survive";
    EXPECT_EQ(rewritten["battery"]["futureKey"], 7);
    EXPECT_EQ(rewritten["loadWatts"], 20.0);

    mac->update([](SimulatedMachine& m) { m.adapter.connected = true; });
    EXPECT_EQ(changes.load(), 2) << "update() announces at once";
    subscription.reset();
    mac->update([](SimulatedMachine& m) { m.adapter.connected = false; });
    clock->advance(2s);
    EXPECT_EQ(changes.load(), 2);
}

TEST_F(SimulatedMacFileTest, StateIsSharedThroughTheFileWithAnotherProcess) {
    clock->advance(10min);
    const auto here = snapshot();
    mac->settle();
    EXPECT_GT(machineFile()["battery"]["charge_mAh"].get<double>(), 4970 + 500)
        << "the advanced state was written back";
    // A second process on the same directory and time sees the same battery.
    auto other = SimulatedMac::open(dir / "sim", clock);
    EXPECT_NEAR(other->current()->machine.battery.charge_mAh, static_cast<double>(here.currentCapacity_mAh), 1);
}

TEST_F(SimulatedMacFileTest, BrokenMachineFileIsRefusedAtOpenAndIgnoredLater) {
    LogCapture logs;
    auto document = machineFile();
    document["adapter"]["watts"] = "ninety-six";
    writeMachineFile(document);
    EXPECT_EQ(snapshot().adapterWatts, 96) << "the last good machine goes on";
    EXPECT_EQ(logs.count(LogLevel::error), 0u) << "not before the file stayed as it is";
    clock->advance(SimulatedMac::watchInterval);
    EXPECT_EQ(snapshot().adapterWatts, 96);
    EXPECT_EQ(logs.count(LogLevel::error, "\"adapter.watts\" must be an integer"), 1u);
    clock->advance(SimulatedMac::watchInterval);
    snapshot();
    EXPECT_EQ(logs.count(LogLevel::error), 1u) << "logged once per edit";
    try {
        SimulatedMac::open(dir / "sim", clock);
        FAIL() << "a broken file must not open";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("adapter.watts"), std::string::npos) << e.what();
    }
}

// A watching Mac looks at its files only once its folders changed, and still sees within two
// seconds a charge-inhibit key the helper writes and an edit of the machine file.
TEST_F(SimulatedMacFileTest, AWatchingMacSeesTheHelpersKeysAndEditsInTime) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    clock->advance(3s);
    mac->settle();
    const int before = changes.load();
    ASSERT_TRUE(mac->current()->battery.isCharging);

    ASSERT_EQ(SimulatedSmcStore::update(mac->controllerDirectory(), SmcKeySet::newer, [](SimulatedSmcStore& store) {
                  auto key = *store.key("CHTE");
                  key.bytes = {1, 0, 0, 0};
                  store.setKey("CHTE", key);
                  return true;
              }),
              std::nullopt);
    clock->advance(2s);
    mac->settle();
    EXPECT_GT(changes.load(), before) << "charging stopped";
    EXPECT_FALSE(mac->current()->battery.isCharging);

    auto document = machineFile();
    document["adapter"]["connected"] = false;
    writeMachineFile(document);
    const int held = changes.load();
    clock->advance(2s);
    mac->settle();
    EXPECT_GT(changes.load(), held) << "the adapter went away";
}

// The clock's timer thread never waits for the file: while another process holds the machine
// file's lock, a second of the clock passes at once and the edit waits on the Mac's own queue.
TEST_F(SimulatedMacFileTest, FileWorkNeverHoldsUpTheClock) {
    LogCapture logs;
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    auto lock = FileLock::acquire(mac->directory() / SimulatedMac::lockFileName, 1s);
    ASSERT_TRUE(lock);
    auto document = machineFile();
    document["adapter"]["connected"] = false;
    writeMachineFile(document);
    int otherTimer = 0;
    clock->callAfter(1s, [&] { ++otherTimer; });
    clock->advance(1s);
    EXPECT_EQ(otherTimer, 1);
    EXPECT_EQ(changes.load(), 0) << "the edit waits for the lock, not the clock";
    lock.reset();
    mac->settle();
    EXPECT_EQ(changes.load(), 1);
    EXPECT_FALSE(snapshot().externalConnected);
    EXPECT_EQ(logs.count(LogLevel::error), 0u) << "the lock came in time";
}

// A person unplugs the charger 20 s after the last write-back and leaves "updatedAt" as it was:
// the battery goes on from where it is, not from the file's older state.
TEST_F(SimulatedMacFileTest, AnEditAppliesFromTheMomentItIsRead) {
    clock->advance(SimulatedMac::persistInterval);
    snapshot();
    mac->settle();
    clock->advance(20s);
    const auto charging = snapshot();
    auto document = machineFile();
    ASSERT_LT(document["battery"]["charge_mAh"].get<double>(), static_cast<double>(charging.currentCapacity_mAh) - 10)
        << "the file holds the charge of 20 s ago";
    document["adapter"]["connected"] = false;
    writeMachineFile(document);
    const auto unplugged = snapshot();
    EXPECT_FALSE(unplugged.externalConnected);
    EXPECT_EQ(unplugged.currentCapacity_mAh, charging.currentCapacity_mAh) << "no step backwards";

    document["battery"]["charge_mAh"] = 3000.0;
    writeMachineFile(document);
    EXPECT_EQ(snapshot().currentCapacity_mAh, 3000) << "a key the edit names takes its value";
    document.erase("updatedAt");
    document["loadWatts"] = 20.0;
    writeMachineFile(document);
    const auto loaded = snapshot();
    EXPECT_EQ(loaded.currentCapacity_mAh, 3000);
    EXPECT_FALSE(loaded.externalConnected);
}

// An editor that saves in place empties the file and then writes it: a look in between sees an
// empty or half-written file, which is not reported, and the edit then applies.
TEST_F(SimulatedMacFileTest, AnEditWrittenInPlaceIsNotReportedWhileItIsBeingWritten) {
    LogCapture logs;
    auto document = machineFile();
    document["adapter"]["connected"] = false;
    const std::string text = document.dump(2);
    for (const std::string& partial : {std::string(), text.substr(0, text.size() / 2)}) {
        {
            std::ofstream file(mac->machineFile(), std::ios::trunc);
            file << partial;
        }
        EXPECT_TRUE(snapshot().externalConnected) << "the last good machine goes on";
    }
    {
        std::ofstream file(mac->machineFile(), std::ios::trunc);
        file << text;
    }
    EXPECT_FALSE(snapshot().externalConnected) << "the edit applies";
    clock->advance(SimulatedMac::watchInterval);
    EXPECT_FALSE(snapshot().externalConnected);
    EXPECT_EQ(logs.count(LogLevel::error), 0u);
}

// A typo is logged once and never written over, however long the Mac runs; a change made by the
// program keeps the person's file aside first.
TEST_F(SimulatedMacFileTest, AFileThatDoesNotParseIsNeverWrittenOver) {
    LogCapture logs;
    const std::string typo = "{\"adapter\": {\"connected\": fals}}";
    ASSERT_EQ(writeFileAtomically(mac->machineFile(), typo, 0600), std::nullopt);
    for (int i = 0; i < 4; ++i) {
        clock->advance(SimulatedMac::persistInterval);
        EXPECT_TRUE(snapshot().externalConnected) << "the last good machine goes on";
    }
    mac->settle();
    EXPECT_EQ(*readWholeFile(mac->machineFile()), typo);
    EXPECT_EQ(logs.count(LogLevel::error), 1u);

    mac->update([](SimulatedMachine& m) { m.loadWatts = 20; });
    EXPECT_EQ(*readWholeFile(mac->directory() / SimulatedMac::rejectedFileName), typo);
    EXPECT_EQ(machineFile()["loadWatts"], 20.0);
}

// Files that would exhaust the stack or the memory are refused like any other broken file.
TEST_F(SimulatedMacFileTest, DeeplyNestedOrHugeFilesAreRefusedWithoutHarm) {
    const std::pair<std::string, const char*> rows[] = {
        {"{\"x\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}", "nested deeper"},
        {"{\"x\": \"" + std::string(SimulatedMachine::maxFileBytes, 'a') + "\"}", "larger than"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(message);
        LogCapture logs;
        ASSERT_EQ(writeFileAtomically(mac->machineFile(), text, 0600), std::nullopt);
        EXPECT_TRUE(snapshot().batteryInstalled);
        clock->advance(SimulatedMac::watchInterval);
        EXPECT_TRUE(snapshot().batteryInstalled);
        EXPECT_EQ(logs.count(LogLevel::error, message), 1u);
        EXPECT_THROW(SimulatedMac::open(dir / "sim", clock), std::runtime_error);
    }
}

// A deleted folder is made again at the next look, with one notice; one that cannot be made is
// reported once and tried again quietly.
TEST_F(SimulatedMacFileTest, DeletedFolderIsMadeAgainWithoutFloodingTheLog) {
    {
        LogCapture logs;
        std::filesystem::remove_all(mac->directory());
        for (int second = 0; second < 10; ++second) {
            clock->advance(1s);
            snapshot();
        }
        mac->settle();
        EXPECT_NEAR(machineFile()["battery"]["charge_mAh"].get<double>(),
                    static_cast<double>(snapshot().currentCapacity_mAh), 20);
        EXPECT_EQ(logs.count(LogLevel::notice, "machine file was gone"), 1u);
        EXPECT_EQ(logs.count(LogLevel::error), 0u);
    }
    LogCapture logs;
    std::filesystem::remove_all(mac->directory());
    std::ofstream(mac->directory()) << "a file where the folder was";
    for (int second = 0; second < 10; ++second) {
        clock->advance(1s);
        EXPECT_TRUE(snapshot().batteryInstalled) << "the machine in memory goes on";
    }
    mac->settle();
    EXPECT_EQ(logs.count(LogLevel::error), 1u);
    std::filesystem::remove(mac->directory());
    clock->advance(1s);
    snapshot();
    mac->settle();
    EXPECT_TRUE(std::filesystem::exists(mac->machineFile()));
}

TEST_F(SimulatedMacFileTest, InvalidUpdateIsRefusedAndWritesNothing) {
    const auto before = *readWholeFile(mac->machineFile());
    EXPECT_THROW(mac->update([](SimulatedMachine& m) { m.adapter.port = 9; }), std::invalid_argument);
    EXPECT_EQ(*readWholeFile(mac->machineFile()), before);
    EXPECT_TRUE(snapshot().externalConnected);
}

}  // namespace
}  // namespace pelmox
