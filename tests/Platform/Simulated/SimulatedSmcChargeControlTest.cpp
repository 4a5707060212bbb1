/*
 * Drives the simulated Mac's charging from outside and checks what the Mac reports and how its
 * battery charge moves. Control values travel through a folder: SMC keys go into a store file
 * there, and the native limit is set through the framework's client. A fresh current() is expected
 * to reflect the latest files without the Mac being reopened. Time comes from a VirtualClock
 * shared with the Mac, so hours of charging pass by advancing it, and a control has to be in place
 * before the advance it should affect.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <set>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The helper's side: writes through its own SMC connection, as the SMC writer does.
class SimulatedSmcChargeControlTest : public ::testing::Test {
  protected:
    // Mac and connection get the same folder, which is the link between them. Call this before
    // write() or charge(), because mac and smc are null until then. A failing ASSERT leaves only
    // this helper, not the calling test.
    void open(SmcKeySet keySet) {
        mac = SimulatedMac::open(dir.path(), clock);
        smc = std::make_unique<SimulatedSmcConnection>(dir.path(), keySet);
        handle = smc->open().handle;
        ASSERT_NE(handle, SmcConnection::noHandle);
    }

    // Asks for the key's info first and puts the answered size and type into the write, so callers
    // name just the key and its bytes. The key must convert to a four-character code, since the
    // result is dereferenced at once.
    void write(std::string_view key, std::vector<std::uint8_t> bytes) {
        SMCParamStruct info{};
        info.key = *smcFourCharCode(key);
        info.data8 = SmcCommand::getKeyInfo;
        SMCParamStruct answer{};
        // Success has two levels: the returned status says whether the call went through, while
        // result is the SMC's own answer, such as an unknown key.
        ASSERT_EQ(smc->callStruct(handle, SmcConnection::structSelector, info, answer),
                  IOReturnCode::success);
        ASSERT_EQ(answer.result, SmcResult::success) << key;
        SMCParamStruct input{};
        input.key = info.key;
        input.data8 = SmcCommand::writeKey;
        input.keyInfo.dataSize = answer.keyInfo.dataSize;
        input.keyInfo.dataType = answer.keyInfo.dataType;
        // The bytes must fit the fixed array in the struct. A shorter list leaves the zeros of the
        // initialised struct behind it.
        std::copy(bytes.begin(), bytes.end(), input.bytes);
        SMCParamStruct output{};
        ASSERT_EQ(smc->callStruct(handle, SmcConnection::structSelector, input, output),
                  IOReturnCode::success);
        ASSERT_EQ(output.result, SmcResult::success) << key;
    }

    double charge() { return mac->current()->machine.battery.charge_mAh; }

    // Declared first, so destroyed last: members go in reverse order, and the connection and the
    // Mac pointer are released before the folder.
    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
    std::unique_ptr<SimulatedSmcConnection> smc;
    SmcConnection::Handle handle = SmcConnection::noHandle;
};

TEST_F(SimulatedSmcChargeControlTest, ChargeInhibitKeyStopsChargingUntilReleased) {
    open(SmcKeySet::newer);
    int changes = 0;
    auto subscription = mac->observePowerSourceChanges([&] { ++changes; });
    ASSERT_TRUE(mac->current()->battery.isCharging);

    write("CHTE", {1, 0, 0, 0});
    // The observer is not expected to hear from write() itself: time has to pass and the Mac
    // settle before the count is read.
    clock->advance(1s);
    mac->settle();
    EXPECT_GE(changes, 1) << "power-source observers hear that charging stopped";
    subscription.reset();
    const auto held = mac->current();
    EXPECT_FALSE(held->battery.isCharging);
    EXPECT_TRUE(held->chargeControl.chargingInhibited);
    EXPECT_EQ(held->battery.notChargingReason, 1);
    EXPECT_EQ(held->battery.current_mA, 0);
    EXPECT_TRUE(held->battery.externalConnected);
    // Compared below without a tolerance, so even a tiny drift while charging is held would fail.
    const double before = charge();
    clock->advance(30min);
    EXPECT_EQ(charge(), before) << "the adapter carries the load; the battery stays where it is";

    write("CHTE", {0, 0, 0, 0});
    EXPECT_TRUE(mac->current()->battery.isCharging);
    clock->advance(30min);
    // Charging at half the capacity an hour adds a quarter of it in 30 minutes, so the bound holds
    // for a battery of more than 4000 mAh.
    EXPECT_GT(charge(), before + 1000);
}

TEST_F(SimulatedSmcChargeControlTest, OlderKeySetInhibitsWithEitherKeyOfThePair) {
    open(SmcKeySet::older);
    write("CH0B", {2});
    EXPECT_FALSE(mac->current()->battery.isCharging);
    write("CH0C", {2});
    // Releases the keys in the order they were engaged. With CH0B at 0 and CH0C still at 2
    // charging stays off; it resumes once both are 0.
    write("CH0B", {0});
    EXPECT_FALSE(mac->current()->battery.isCharging) << "CH0C still engaged";
    write("CH0C", {0});
    EXPECT_TRUE(mac->current()->battery.isCharging);
}

TEST_F(SimulatedSmcChargeControlTest, DischargeKeysDrainTheBatteryOnTheAdapter) {
    // Both the key and the value that engages it depend on the key set: 8 for CHIE, 1 for CH0I.
    const std::pair<SmcKeySet, std::pair<const char*, std::uint8_t>> rows[] = {
        {SmcKeySet::newer, {"CHIE", 8}},
        {SmcKeySet::older, {"CH0I", 1}},
    };
    for (const auto& [keySet, key] : rows) {
        SCOPED_TRACE(key.first);
        // The store file of the previous row holds the other key set, so each row starts without
        // one. In the first row nothing is there yet, and remove() then just returns false.
        std::filesystem::remove(dir / SimulatedSmcStore::fileName);
        open(keySet);
        write(key.first, {key.second});
        const auto draining = mac->current();
        EXPECT_TRUE(draining->battery.externalConnected);
        EXPECT_FALSE(draining->battery.isCharging);
        EXPECT_LT(draining->battery.current_mA, 0);
        // The adapter is still connected but supplies nothing, so the battery carries the whole
        // load and its current is negative.
        EXPECT_EQ(draining->battery.systemPowerIn_W, 0);
        const double before = charge();
        clock->advance(1h);
        EXPECT_LT(charge(), before - 1000) << "the 14 W load drains about 1200 mAh an hour";
        write(key.first, {0});
        EXPECT_TRUE(mac->current()->battery.isCharging);
    }
}

TEST_F(SimulatedSmcChargeControlTest, UnreadableStoreReleasesChargeControl) {
    open(SmcKeySet::newer);
    write("CHTE", {1, 0, 0, 0});
    ASSERT_FALSE(mac->current()->battery.isCharging);
    // A missing file must count as no control at all. Otherwise a vanished store would leave the
    // battery held with no key left to release it.
    std::filesystem::remove(dir / SimulatedSmcStore::fileName);
    EXPECT_TRUE(mac->current()->battery.isCharging);
}

// A privileged reader of a folder that belongs to someone else: it follows the owner's edits,
// obeys the controller in a folder of its own, and creates, locks or changes nothing in the
// owner's folder.
TEST(SimulatedMacReadOnlyTest, FollowsTheOwnersEditsAndObeysItsOwnControllerFolder) {
    test::TempDir dir;
    const auto clock = std::make_shared<VirtualClock>();
    const auto machineDir = dir / "mac";
    const auto controllerDir = dir / "controller";
    std::filesystem::create_directories(controllerDir);
    const auto owner = SimulatedMac::open(machineDir, clock);
    // Taken after the owner has created its files and before the reader opens, so a file added by
    // the reader shows up as a difference at the end.
    std::set<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(machineDir)) entries.insert(entry.path());
    // A distinctive mode, so that a reader resetting the folder's permissions would be noticed.
    ASSERT_EQ(::chmod(machineDir.c_str(), 0750), 0);

    SimulatedMac::Options options;
    options.readOnly = true;
    options.controllerDirectory = controllerDir;
    const auto reader = SimulatedMac::open(machineDir, clock, options);
    // Even an update that changes nothing is refused.
    EXPECT_THROW(reader->update([](SimulatedMachine&) {}), std::logic_error);
    clock->advance(40s);  // past the interval at which an owner writes the file back
    ASSERT_TRUE(reader->current()->battery.isCharging);

    owner->update([](SimulatedMachine& m) { m.system.lidClosed = true; });
    EXPECT_TRUE(reader->current()->machine.system.lidClosed);
    owner->update([](SimulatedMachine& m) { m.system.lidClosed = false; });
    EXPECT_FALSE(reader->current()->machine.system.lidClosed);

    SimulatedSmcConnection controller(controllerDir, SmcKeySet::newer);
    ASSERT_EQ(SimulatedSmcStore::update(controllerDir, SmcKeySet::newer,
                                        [](SimulatedSmcStore& store) {
                                            store.setKey("CHTE", {"ui32", {1, 0, 0, 0}});
                                            return true;
                                        }),
              std::nullopt);
    // The reader combines two sources: the machine's state from the owner's folder and the charge
    // control from the controller's. CHTE therefore stops charging for the reader alone.
    EXPECT_FALSE(reader->current()->battery.isCharging);
    EXPECT_TRUE(owner->current()->battery.isCharging) << "the owner's Mac reads its own folder";

    std::set<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::directory_iterator(machineDir)) after.insert(entry.path());
    EXPECT_EQ(after, entries);
    struct stat info {};
    ASSERT_EQ(::stat(machineDir.c_str(), &info), 0);
    // The mask drops the file-type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

// The system's native charge limit, kept by the simulated framework in the controller's folder:
// the battery charges up to it and is held there.
TEST(SimulatedNativeChargeLimitTest, TheBatteryChargesUpToTheLimitAndIsHeld) {
    test::TempDir dir;
    const auto clock = std::make_shared<VirtualClock>();
    const auto mac = SimulatedMac::open(dir.path(), clock);
    // Two points below the limit set later. At half the capacity an hour they take about 2.4
    // minutes, so most of the hour below tests the holding, not the charging.
    mac->update([](SimulatedMachine& m) { m.battery.charge_mAh = 0.78 * m.fullCharge_mAh(); });
    SimulatedSmartCharge framework(SimulatedSmartChargeConfig{}, dir.path());
    const auto client = framework.makeClient(SimulatedSmartCharge::clientClassName, "Pelmox");
    std::optional<SmartChargeCallError> error;
    EXPECT_EQ(client->getMCLLimit(error), 0u);
    ASSERT_TRUE(client->setMCLLimit(80, error));
    EXPECT_FALSE(error);
    EXPECT_EQ(client->getMCLLimit(error), 80u);
    // Read from the folder rather than through the client, which shows that the limit was stored
    // there.
    EXPECT_EQ(SimulatedSmartCharge::storedLimitPercent(dir.path()), 80);

    EXPECT_TRUE(mac->current()->battery.isCharging);
    clock->advance(1h);
    const auto held = mac->current();
    EXPECT_FALSE(held->battery.isCharging);
    EXPECT_EQ(held->battery.notChargingReason, 1);
    EXPECT_NEAR(held->battery.percent, 80, 0.5);

    // No limit has two forms: the client takes and answers 0, while the stored percentage is 100.
    ASSERT_TRUE(client->setMCLLimit(0, error));  // none
    EXPECT_TRUE(mac->current()->battery.isCharging);
    EXPECT_EQ(SimulatedSmartCharge::storedLimitPercent(dir.path()), 100);
}

}  // namespace
}  // namespace pelmox
