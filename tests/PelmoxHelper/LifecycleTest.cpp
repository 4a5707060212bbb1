/*
 * Runs a simulated helper through boot, client connects, client disconnects and the passing of
 * time, and checks which charging, discharge and sleep settings it gives back. A test seeds stored
 * keys, battery and state file first and calls boot() afterwards, because recovery acts on what it
 * finds at boot. From then on advance() moves the clock and the test reads the stored keys and the
 * state record again. Table-driven tests build a fresh HelperRig per row, so no row inherits keys
 * or files from the one before.
 */
#include <fstream>

#include "HelperFixture.h"

namespace pelmox::test {
namespace {

// Builds the record of an earlier run that had set a limit. The date is a fixed number, so a test
// that compares whole records knows the value to expect.
HelperState stateWithLimit(std::int64_t limit) {
    HelperState state;
    state.chargeLimit = limit;
    state.lastWriteAt = HelperDate{790000000};
    state.chargeLimitSet = true;
    return state;
}

// The && stops at settings that could not be copied, so false means either off or unreadable.
bool sleepDisabledOn(const SimulatedSleepSetting& setting) {
    const auto settings = setting.copySystemPowerSettings();
    return settings && boolProperty(*settings, "SleepDisabled") == true;
}

using LifecycleTest = HelperFixture;

TEST_F(LifecycleTest, BootClearsWhatMustNotOutliveTheProcessAndStampsTheVersion) {
    HelperState stored = stateWithLimit(70);
    stored.lastDischargeAbortReason = "Discharge complete — battery is at the configured limit.";
    stored.lastDischargeAbortAt = HelperDate{789000000};
    stored.topUpActive = true;
    stored.helperVersion = "1.9.0";
    // Seeded as false and not touched in the expected record below, so boot has to carry it over
    // unchanged.
    stored.lastWriteVerified = false;
    storeState(stored);
    // The capture has to exist before boot(), or the boot line checked at the end would be missed.
    LogCapture capture;
    boot();

    // Starting from a copy of the stored record makes this strict: a change by boot to any field
    // other than the four set here fails the comparison.
    HelperState expected = stored;
    expected.lastDischargeAbortReason.reset();
    expected.lastDischargeAbortAt.reset();
    expected.topUpActive = false;
    expected.helperVersion = "2.0.8";
    EXPECT_EQ(state(), expected);
    EXPECT_EQ(storedState(), expected);  // crash recovery writes the cleared record
    EXPECT_EQ(capture.count(LogLevel::notice, "HelperImpl boot pid=4242 limit=70"), 1u);
}

TEST_F(LifecycleTest, CrashRecoveryClearsTheDischargeKeysOfEveryKeySet) {
    struct Row {
        const char* name;
        SmcKeySet keySet;
        const char* stateFile;  // "active", "missing" or "corrupt"
        // Compared as a sequence, so the order counts: with the older keys CH0J is written before
        // CH0I.
        std::vector<std::string> expectedWrites;
    };
    const std::vector<Row> rows{
        {"newer keys, discharge recorded", SmcKeySet::newer, "active", {"CHIE"}},
        {"older keys, discharge recorded", SmcKeySet::older, "active", {"CH0J", "CH0I"}},
        {"newer keys, state file missing", SmcKeySet::newer, "missing", {"CHIE"}},
        {"older keys, state file corrupt", SmcKeySet::older, "corrupt", {"CH0J", "CH0I"}},
        {"no discharge keys", SmcKeySet::none, "active", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;  // a Mac of its own per row
        f.keySet = row.keySet;
        // The discharge keys start at non-zero values, so the zero read after boot can only come
        // from a write.
        if (row.keySet == SmcKeySet::newer) f.setStoredKey("CHIE", {8});
        if (row.keySet == SmcKeySet::older) {
            f.setStoredKey("CH0I", {1});
            f.setStoredKey("CH0J", {1});
        }
        const std::string file = row.stateFile;
        if (file == "active") {
            HelperState stored = stateWithLimit(80);
            stored.forceDischargeActive = true;
            f.storeState(stored);
        } else if (file == "corrupt") {
            std::filesystem::create_directories(f.stateDir());
            // The closing brace is missing, so the file does not parse even though a limit can be
            // read in it by eye.
            std::ofstream(f.stateDir() / "state.json") << "{\"chargeLimit\": 80";
        }
        LogCapture capture;
        f.boot();

        // Clearing does not depend on the state file: the missing and corrupt rows expect the same
        // writes as the rows with a recorded discharge.
        EXPECT_EQ(f.smcWrites(), row.expectedWrites);
        for (const std::string& key : row.expectedWrites) EXPECT_EQ(f.storedKey(key), Bytes{0}) << key;
        EXPECT_FALSE(f.storedState().forceDischargeActive);
        // The notice follows the record and not the keys. The row without discharge keys has a
        // recorded discharge, so it logs once although it writes nothing.
        EXPECT_EQ(capture.count(LogLevel::notice, "crash-recovery: clearing stuck discharge keys from previous run"),
                  file == "active" ? 1u : 0u);
    }
}

TEST_F(LifecycleTest, CrashRecoveryLeavesTheChargeInhibitAndTheLimitAlone) {
    setStoredKey("CHTE", chteEngaged);
    storeState(stateWithLimit(75));
    // The clock is not advanced, so this covers boot alone. A paused charge is handed back later,
    // once the release delay has run out.
    boot();
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
    EXPECT_EQ(storedState().chargeLimit, 75);
}

TEST_F(LifecycleTest, CrashRecoveryTurnsOffOnlyASleepSettingTheHelperOwned) {
    struct Row {
        const char* name;
        const char* stateFile;  // "owned", "notOwned", "corrupt"
        // The system setting is on in each row before boot, so false here means that boot turned
        // it off.
        bool settingAfterBoot;
    };
    const std::vector<Row> rows{
        {"owned by the previous run", "owned", false},
        {"set by someone else", "notOwned", true},
        {"ownership unknown", "corrupt", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;
        ASSERT_EQ(f.sleepSetting->setSystemPowerSetting("SleepDisabled", true), IOReturnCode::success);
        const std::string file = row.stateFile;
        if (file == "corrupt") {
            std::filesystem::create_directories(f.stateDir());
            std::ofstream(f.stateDir() / "state.json") << "not json";
        } else {
            HelperState stored = stateWithLimit(80);
            // The comparison is evaluated first, so the flag is true for "owned" and false for
            // "notOwned".
            stored.sleepDisabledByPelmox = file == "owned";
            f.storeState(stored);
        }
        f.boot();  // no client ever connects
        EXPECT_EQ(sleepDisabledOn(*f.sleepSetting), row.settingAfterBoot);
        // The ownership flag ends up false in all three rows, also where the setting itself stays
        // on. With a corrupt file ownership cannot be shown, and the setting is left as it was.
        EXPECT_FALSE(f.storedState().sleepDisabledByPelmox);
    }
}

TEST_F(LifecycleTest, WithoutAClientChargingReturnsToTheSystemThirtySecondsAfterBoot) {
    setStoredKey("CHTE", chteEngaged);  // left paused by a run that crashed
    storeState(stateWithLimit(80));
    LogCapture capture;
    boot();
    // 29 s and then 1 s more pin the release to the 30 s mark: a release at 29 s fails the first
    // check, one at 31 s the second.
    advance(std::chrono::seconds(29));
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    EXPECT_EQ(capture.count(LogLevel::notice, "no limit enforced since boot — returning charging held by an earlier "
                                              "run to the system"),
              1u);
    EXPECT_EQ(storedState().chargeLimit, 80);
    EXPECT_FALSE(storedState().lastWriteAt.isDistantPast());
}

TEST_F(LifecycleTest, WithoutAClientOrALimitNothingIsWrittenAfterBoot) {
    boot();
    // Drops the calls made during boot, so the check below covers just the 31 s that follow, one
    // second more than the release delay.
    smc->clearCalls();
    LogCapture capture;
    advance(std::chrono::seconds(31));
    EXPECT_TRUE(smcWrites().empty());
    EXPECT_EQ(capture.count(LogLevel::notice, "returning charging held by an earlier run"), 0u);
}

TEST_F(LifecycleTest, NativeLimitLeftByAnEarlierRunIsReturnedWithoutAClient) {
    // The key set and the native limit are put in place before boot(), so the helper starts on a
    // Mac where the native limit is the one way to hold charging.
    keySet = SmcKeySet::none;
    smartCharge = std::make_shared<SimulatedSmartCharge>();
    smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.limit = 80; });
    storeState(stateWithLimit(80));
    boot();
    advance(std::chrono::seconds(30));
    // 0 stands for no native limit, so going from 80 to 0 is the native counterpart of releasing
    // CHTE.
    EXPECT_EQ(smartCharge->config().limit, 0u);
}

// A run that crashed with charging paused and whose state file is then lost or unusable, or
// that never stored a limit: what the keys (or, without a readable file, the native limit) say
// is enough to hand charging back. A native limit set beside a readable file with no limit of
// ours is someone else's and stays.
TEST_F(LifecycleTest, ChargingLeftBlockedWithoutAStoredLimitIsReturnedWithoutAClient) {
    struct Row {
        const char* name;
        const char* stateFile;  // "missing", "corrupt", "noLimit"
        bool native;            // a native-only Mac whose limit was left at 80
        // Whether the block is gone 30 s after boot.
        bool returned;
    };
    const std::vector<Row> rows{
        {"state file lost", "missing", false, true},
        {"state file damaged", "corrupt", false, true},
        {"no limit stored", "noLimit", false, true},
        {"native, state file lost", "missing", true, true},
        {"native, state file damaged", "corrupt", true, true},
        {"native limit of someone else", "noLimit", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;
        const std::string file = row.stateFile;
        if (file == "corrupt") {
            std::filesystem::create_directories(f.stateDir());
            std::ofstream(f.stateDir() / "state.json") << "{\"chargeLimit\": 80";
        } else if (file == "noLimit") {
            // A readable file without a limit is a different case from no file at all: on a
            // native-only Mac the first keeps the limit of 80 and the second gives it back.
            f.storeState(HelperState::empty());
        }
        if (row.native) {
            f.keySet = SmcKeySet::none;
            f.smartCharge = std::make_shared<SimulatedSmartCharge>();
            f.smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.limit = 80; });
        } else {
            f.setStoredKey("CHTE", chteEngaged);
        }
        f.boot();
        f.advance(std::chrono::seconds(29));
        // One question for both kinds of Mac: a native limit blocks while it is not 0, a key-based
        // Mac while CHTE is not at its released value. It reads afresh on each call, so it serves
        // before and after the 30 s mark.
        const auto blocked = [&] {
            return row.native ? f.smartCharge->config().limit != 0 : f.storedKey("CHTE") != chteReleased;
        };
        EXPECT_TRUE(blocked());
        f.advance(std::chrono::seconds(1));
        EXPECT_EQ(blocked(), !row.returned);
    }
}

// A crash with charging paused and the state file lost: whatever connects before the
// release delay (and leaves again, or stays without setting a limit) does not keep the block.
// Only a limit a client sets takes it over.
TEST_F(LifecycleTest, ALeftOverBlockIsReleasedWhateverConnectsUnlessALimitIsSet) {
    struct Row {
        const char* name;
        bool disconnects;    // the client leaves after 5 s
        bool setsLimit;      // the client sets 80 (the battery is at 85 %)
        // Whether CHTE is released 30 s after boot. The row that sets a limit expects it to stay
        // engaged.
        bool released;
    };
    const std::vector<Row> rows{
        {"a probe connects and leaves", true, false, true},
        {"the app reconnects and stays", false, false, true},
        {"the app sets its limit again", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;
        f.setStoredKey("CHTE", chteEngaged);
        // 85 % is above the limit of 80, so the row that sets the limit has its own reason to keep
        // charging paused.
        f.setBattery(85);
        f.boot();
        f.advance(std::chrono::seconds(11));
        f.helper->clientDidConnect();
        f.settle();
        if (row.setsLimit) ASSERT_TRUE(f.setChargeLimit(80).success);
        f.advance(std::chrono::seconds(5));
        if (row.disconnects) f.helper->clientDidDisconnect();
        f.settle();
        // 11 + 5 + 13 = 29 s after boot. The probe leaves at 16 s, so a delay counted anew from
        // its departure would end at 46 s; the release is still due at 30 s.
        f.advance(std::chrono::seconds(13));
        EXPECT_EQ(f.storedKey("CHTE"), chteEngaged);
        f.advance(std::chrono::seconds(1));  // 30 s after boot
        EXPECT_EQ(f.storedKey("CHTE"), row.released ? chteReleased : chteEngaged);
        // One more minute shows that the outcome lasts: a released key is not engaged again, and a
        // limit set by the client keeps its block.
        f.advance(std::chrono::seconds(60));
        EXPECT_EQ(f.storedKey("CHTE"), row.released ? chteReleased : chteEngaged);
    }
}

TEST_F(LifecycleTest, AClientWithinThirtySecondsOfBootArmsTheStoredLimit) {
    storeState(stateWithLimit(80));
    // Above the stored limit of 80, so arming the loop has to pause charging at once.
    setBattery(85);
    boot();
    advance(std::chrono::seconds(10));
    LogCapture capture;
    // No limit is sent after connecting; the 80 comes from the state file.
    helper->clientDidConnect();
    settle();
    EXPECT_EQ(capture.count(LogLevel::notice, "client connect — arming polling loop at limit=80"), 1u);
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
    // This reaches 70 s after boot, well past the 30 s mark, so the connected client must have
    // kept the release from happening.
    advance(std::chrono::seconds(60));
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
}

TEST_F(LifecycleTest, LastClientLeavingReturnsChargingAfterThirtySecondsAndKeepsTheLimit) {
    setBattery(85);
    boot();
    helper->clientDidConnect();
    settle();
    ASSERT_TRUE(setChargeLimit(80).success);
    ASSERT_EQ(storedKey("CHTE"), chteEngaged);

    helper->clientDidDisconnect();
    helper->clientDidDisconnect();  // a second invalidation never drives the count below 0
    settle();
    advance(std::chrono::seconds(10));
    helper->clientDidConnect();  // back within 30 s: nothing is suspended
    settle();
    // 10 + 40 = 50 s after the client left, so a suspension still pending from that disconnect
    // would have fired by now. Had the count dropped to -1, the reconnect would have brought it
    // only to 0.
    advance(std::chrono::seconds(40));
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);

    // A single disconnect now has to start the delay, which shows that the reconnect was counted
    // as exactly one client.
    helper->clientDidDisconnect();
    settle();
    advance(std::chrono::seconds(29));
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    EXPECT_EQ(storedState().chargeLimit, 80);
    // Removes the calls of the release itself, so anything recorded during the two ticks would
    // come from a loop still polling.
    smc->clearCalls();
    tick(2);
    EXPECT_TRUE(smc->calls().empty());  // the loop has stopped

    // Charging is paused again without a new setChargeLimit, because the suspension kept the limit
    // of 80.
    helper->clientDidConnect();
    settle();
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
}

TEST_F(LifecycleTest, FailedRenameRevertsToTheLastDurableState) {
    storeState(stateWithLimit(80));
    bool failRename = false;
    // Stands in for renameat and fails the way it does, with -1 and errno set. The flag is
    // captured by reference, so boot can still store its record and the failure starts afterwards.
    persistenceOptions.renameAt = [&failRename](int dirfd, const char* from, const char* to) {
        if (failRename) {
            errno = EIO;
            return -1;
        }
        return ::renameat(dirfd, from, dirfd, to);
    };
    boot();
    failRename = true;
    LogCapture capture;
    EXPECT_TRUE(setChargeLimit(70).success);  // persistence never changes a reply
    EXPECT_EQ(capture.count(LogLevel::fault, "persistence.write failed: "), 1u);
    EXPECT_EQ(capture.count(LogLevel::notice, "persistence rename failure — reverted in-memory state to last durable "
                                              "snapshot"),
              1u);
    // The reply reported success for 70, yet memory and disk both go back to 80, the last value
    // that reached the disk.
    EXPECT_EQ(state().chargeLimit, 80);
    EXPECT_EQ(storedState().chargeLimit, 80);
}

}  // namespace
}  // namespace pelmox::test
