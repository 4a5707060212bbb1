/*
 * Checks how the helper holds a battery at its charge limit: it pauses at the limit, leaves things
 * alone inside the band below it and resumes under the band. The parameterized cases run the same
 * story on the newer key, the older key pair and native charge limiting, hidden behind charging(),
 * paused() and writesSoFar(). The remaining cases look at refused limits, writes that fail or do
 * not stick, clearing and restarts. Each fixture picks its mechanism before boot(); a case then
 * sets the battery, sends a limit or runs ticks, and compares keys, write counts, stored state and
 * log.
 */
#include <algorithm>

#include "HelperFixture.h"
#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox::test {
namespace {

// Counts only what the helper's own subsystem logged, so lines from other code in the process do
// not disturb a test for silence. entries() is called once, which keeps begin and end in the same
// container.
std::size_t helperLines(const LogCapture& capture) {
    const auto entries = capture.entries();
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.subsystem == "com.pelmox.app.helper";
    }));
}

// The charge-control mechanisms, each with how to read whether charging is paused.
struct Mechanism {
    const char* name;
    SmcKeySet keySet;
    // True when the limit is held by the simulated smart-charge service instead of controller
    // keys; it goes with SmcKeySet::none, so no key can do the job in its place.
    bool native;
};

class EnforcementTest : public HelperFixture, public ::testing::WithParamInterface<Mechanism> {
protected:
    // The key set and the smart-charge service are in place before boot(), so the helper starts up
    // on a machine that already has its mechanism.
    void SetUp() override {
        keySet = GetParam().keySet;
        if (GetParam().native) smartCharge = std::make_shared<SimulatedSmartCharge>();
        boot();
        helper->clientDidConnect();
        settle();
    }

    // What the mechanism holds: "paused", "charging" or a description of a mixed state.
    std::string charging() const {
        if (GetParam().native) {
            // A limit of 0 means that no limit is set. Any other is part of the answer, so a pause
            // at the wrong number fails the comparison.
            const auto limit = smartCharge->config().limit;
            return limit == 0 ? "charging" : "paused at " + std::to_string(limit);
        }
        if (keySet == SmcKeySet::newer) return storedKey("CHTE") == chteEngaged ? "paused" : "charging";
        // Charging counts as paused only when both keys hold 2. A half-written pair gives "mixed",
        // which equals neither expected answer and so fails any case that compares it.
        const bool b = storedKey("CH0B") == Bytes{2};
        const bool c = storedKey("CH0C") == Bytes{2};
        return b && c ? "paused" : (!b && !c ? "charging" : "mixed");
    }
    // The native text has 80 built in, so cases that compare with paused() must use a limit of 80.
    std::string paused() const { return GetParam().native ? "paused at 80" : "paused"; }

    // A running total that clearCalls() resets for the key mechanisms; compare it before and after
    // a step instead of expecting a fixed number.
    std::size_t writesSoFar() const {
        return GetParam().native ? smartCharge->setCalls().size() : smcWrites().size();
    }

    void makeWritesIneffective() {
        if (GetParam().native) {
            smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.ignoresSets = true; });
            return;
        }
        ASSERT_EQ(SimulatedSmcStore::update(macDir(), keySet, [](SimulatedSmcStore& store) {
                      // Goes through the keys of both sets and skips those this machine lacks.
                      // Writes are still accepted but the value stays as it was, so only reading
                      // back reveals the failure.
                      for (const char* key : {"CHTE", "CH0B", "CH0C"}) {
                          if (const auto* found = store.key(key)) {
                              SimulatedSmcKey entry = *found;
                              entry.ignoresWrites = true;
                              store.setKey(key, entry);
                          }
                      }
                      return true;
                  }),
                  std::nullopt);
    }
};

// With a limit of 80 and the default band of 5, charging resumes below 80 − 5 = 75. So 85 pauses,
// 79 and 75 are held, 74 resumes, and exactly 80 pauses again.
TEST_P(EnforcementTest, PausesAtTheLimitHoldsInTheBandAndResumesBelowIt) {
    setBattery(85);
    LogCapture capture;
    ASSERT_TRUE(setChargeLimit(80).success);
    EXPECT_EQ(charging(), paused());
    EXPECT_TRUE(state().lastWriteVerified);
    EXPECT_EQ(capture.count(LogLevel::notice, "charge enforcement pause ok"), 1u);

    for (double percent : {79.0, 75.0}) {
        SCOPED_TRACE(percent);
        setBattery(percent);
        // Holding means more than the right value: inside the band the helper must not write at
        // all, not even the same value again.
        const auto before = writesSoFar();
        tick();
        EXPECT_EQ(writesSoFar(), before);
        EXPECT_EQ(charging(), paused());
    }

    setBattery(74);
    tick();
    EXPECT_EQ(charging(), "charging");
    EXPECT_TRUE(state().lastWriteVerified);
    EXPECT_EQ(capture.count(LogLevel::notice, "charge enforcement resume ok"), 1u);

    setBattery(80);
    tick();
    EXPECT_EQ(charging(), paused());
    EXPECT_EQ(capture.count(LogLevel::notice, "charge enforcement pause ok"), 2u);
}

TEST_P(EnforcementTest, BatteryHeldAtItsLimitIsQuiet) {
    setBattery(80);
    ASSERT_TRUE(setChargeLimit(80).success);
    ASSERT_EQ(charging(), paused());
    smc->clearCalls();
    // The service exists only in the native run, so the count falls back to 0 for the others.
    const auto nativeSets = smartCharge ? smartCharge->setCalls().size() : 0;
    // Taken after the pause is in place, because setting the limit saves state itself; from here
    // on, no further save is allowed.
    const int fileWrites = stateFileWrites;
    LogCapture capture;

    tick(1000);

    EXPECT_TRUE(smcWrites().empty());
    if (smartCharge) {
        EXPECT_EQ(smartCharge->setCalls().size(), nativeSets);
    }
    EXPECT_EQ(helperLines(capture), 0u);
    EXPECT_EQ(stateFileWrites, fileWrites);
    EXPECT_EQ(charging(), paused());
}

// Separates retrying from reporting. The write is repeated on every tick, while the log line and
// the saved state change only when the result does.
TEST_P(EnforcementTest, UnverifiedWriteIsRecordedOnceAndRetriedEveryTick) {
    makeWritesIneffective();
    setBattery(90);
    LogCapture capture;
    const Outcome outcome = setChargeLimit(80);
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 500);
    EXPECT_EQ(state().chargeLimit, 80);  // kept: the loop goes on trying
    const auto afterFirstTick = writesSoFar();
    EXPECT_GT(afterFirstTick, 0u);
    EXPECT_FALSE(state().lastWriteVerified);
    EXPECT_FALSE(storedState().lastWriteVerified);
    // The failed result is already stored at this point, so three more ticks with the same result
    // must not touch the file again.
    const int fileWrites = stateFileWrites;

    tick(3);
    EXPECT_GT(writesSoFar(), afterFirstTick);  // the pause is written again on every tick
    EXPECT_EQ(capture.count(LogLevel::fault, "SMC write unverified — read-back disagreed"), 1u);
    EXPECT_EQ(stateFileWrites, fileWrites);
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores and wants each one unique.
INSTANTIATE_TEST_SUITE_P(Mechanisms, EnforcementTest,
                         ::testing::Values(Mechanism{"newerKeys", SmcKeySet::newer, false},
                                           Mechanism{"olderKeys", SmcKeySet::older, false},
                                           Mechanism{"native", SmcKeySet::none, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SetUp() boots with whatever `keySet` holds at that moment, so a derived fixture has to choose
// its key set first and then call this one.
class ChargeLimitTest : public HelperFixture {
protected:
    void SetUp() override {
        boot();
        helper->clientDidConnect();
        settle();
    }

    // Makes the controller refuse writes with an error, unlike `ignoresWrites`, where the write
    // seems to work and the value stays. The key must exist in the current key set, because the
    // entry is dereferenced unchecked.
    void setWritable(const std::string& key, bool writable) {
        ASSERT_EQ(SimulatedSmcStore::update(macDir(), keySet, [&](SimulatedSmcStore& store) {
                      SimulatedSmcKey entry = *store.key(key);
                      entry.writable = writable;
                      store.setKey(key, entry);
                      return true;
                  }),
                  std::nullopt);
    }
};

TEST_F(ChargeLimitTest, LimitOutsideTwentyToHundredIsRefusedAtOnce) {
    const HelperState before = state();
    const int fileWrites = stateFileWrites;
    for (int percent : {0, 19, 101, 255}) {
        SCOPED_TRACE(percent);
        Outcome outcome;
        // Calls the helper directly and looks at the answer before settle(), which proves that the
        // reply comes before setChargeLimit() returns.
        helper->setChargeLimit(static_cast<std::uint8_t>(percent), [&](bool success, auto error) {
            outcome = {true, success, error};
        });
        ASSERT_TRUE(outcome.called);  // answered on the calling thread
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, 400);
        EXPECT_EQ(outcome.error->message, "Charge limit must be between 20 and 100 (got " + std::to_string(percent) + ").");
    }
    // Lets queued work finish before comparing, so a change made after the refusal would show as
    // well.
    settle();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(stateFileWrites, fileWrites);
    // Both ends of the range are valid limits.
    for (int percent : {20, 100}) {
        SCOPED_TRACE(percent);
        EXPECT_TRUE(setChargeLimit(static_cast<std::uint8_t>(percent)).success);
        EXPECT_EQ(state().chargeLimit, percent);
    }
}

TEST_F(ChargeLimitTest, AnswersOnceTheFirstWriteReadsBackAndPersistsTheLimit) {
    setBattery(90);
    smc->clearCalls();
    // Any value but the expected 1 will do: if the reply never ran, the comparison below would
    // fail instead of passing by accident.
    std::size_t writesAtReply = 99;
    const Outcome outcome = run([&](auto reply) {
        // Counts the writes at the moment of the reply, before passing it on; counting after run()
        // could include later ones.
        helper->setChargeLimit(80, [&, reply](bool success, auto error) {
            writesAtReply = smcWrites().size();
            reply(success, error);
        });
    });
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(writesAtReply, 1u);
    const HelperState stored = storedState();
    EXPECT_EQ(stored.chargeLimit, 80);
    EXPECT_EQ(stored.lastWriteAt, HelperDate::fromWallTime(clock->now()));
    tick();  // the loop goes on from there: the held key is only read
    EXPECT_EQ(smcWrites(), std::vector<std::string>{"CHTE"});
}

// At 95 % with a limit of 80 a pause is due, so what holds it back is first the missing adapter
// and then the missing reading.
TEST_F(ChargeLimitTest, NoWriteOnBatteryPowerOrWithoutAReading) {
    ASSERT_TRUE(setChargeLimit(80).success);
    setBattery(95, false);
    smc->clearCalls();
    tick(3);
    mac->update([](SimulatedMachine& m) {
        // The adapter comes back so that the missing battery is the only obstacle left.
        m.adapter.connected = true;
        m.battery.installed = false;
    });
    tick(3);
    EXPECT_TRUE(smcWrites().empty());
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
}

// Starts from a paused key, so that giving charging back needs a real write.
TEST_F(ChargeLimitTest, HundredReturnsChargingOnceVerifiedAndStops) {
    setStoredKey("CHTE", chteEngaged);
    LogCapture capture;
    ASSERT_TRUE(setChargeLimit(100).success);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    smc->clearCalls();
    tick(3);
    // Stricter than looking at writes: a loop that is still running would at least read the key on
    // each tick.
    EXPECT_TRUE(smc->calls().empty());  // the loop has stopped
    EXPECT_EQ(capture.count(LogLevel::notice, "100% target — returned charging to macOS and stopped enforcement"), 1u);
}

TEST_F(ChargeLimitTest, HundredKeepsWritingWhileTheReadBackDisagrees) {
    setStoredKey("CHTE", chteEngaged);
    ASSERT_EQ(SimulatedSmcStore::update(macDir(), keySet, [](SimulatedSmcStore& store) {
                  SimulatedSmcKey entry = *store.key("CHTE");
                  entry.ignoresWrites = true;
                  store.setKey("CHTE", entry);
                  return true;
              }),
              std::nullopt);
    LogCapture capture;
    EXPECT_FALSE(setChargeLimit(100).success);
    smc->clearCalls();
    tick(2);
    // One write per tick: the loop may stop only after the key reads back as released, or charging
    // would stay paused with nobody left to try again.
    EXPECT_EQ(smcWrites(), (std::vector<std::string>{"CHTE", "CHTE"}));
    EXPECT_EQ(capture.count(LogLevel::notice, "100% target"), 0u);
}

// The first attempt and three ticks all fail, yet one line is logged. After the key becomes
// writable, three more ticks log a single recovery, since only the first of them changes the
// result.
TEST_F(ChargeLimitTest, RepeatedFailureLogsOnceAndRecoveryLogsOnce) {
    setWritable("CHTE", false);
    setBattery(90);
    LogCapture capture;
    EXPECT_FALSE(setChargeLimit(80).success);
    tick(3);
    EXPECT_EQ(capture.count(LogLevel::error, "charge enforcement pause:"), 1u);
    EXPECT_EQ(capture.count(LogLevel::error, "— limit is NOT being applied"), 1u);
    EXPECT_FALSE(state().lastWriteVerified);

    setWritable("CHTE", true);
    tick(3);
    EXPECT_EQ(capture.count(LogLevel::notice, "charge enforcement pause ok"), 1u);
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
    EXPECT_TRUE(state().lastWriteVerified);
}

TEST_F(ChargeLimitTest, ClearResumesChargingKeepsTheLimitAndStopsTheLoop) {
    setBattery(90);
    ASSERT_TRUE(setChargeLimit(80).success);
    ASSERT_EQ(storedKey("CHTE"), chteEngaged);
    // No discharge was started here; the key is set by hand to show that clearing resets it too.
    setStoredKey("CHIE", {8});
    // Moves the clock past the time of the pause, so the check on lastWriteAt passes only if the
    // clear stamped a new time.
    advance(std::chrono::seconds(2));

    const Outcome outcome = clearChargeLimit();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    EXPECT_EQ(storedKey("CHIE"), Bytes{0});
    const HelperState stored = storedState();
    // The number outlives the clear, so chargeLimit alone does not tell whether a limit is in
    // force; hasLimitSet() does.
    EXPECT_EQ(stored.chargeLimit, 80);
    EXPECT_EQ(stored.lastWriteAt, HelperDate::fromWallTime(clock->now()));
    smc->clearCalls();
    tick(3);
    EXPECT_TRUE(smc->calls().empty());
}

TEST_F(ChargeLimitTest, ClearReportsAFailedResume) {
    setBattery(90);
    ASSERT_TRUE(setChargeLimit(80).success);
    // Locked only after the pause was written, so the clear has a held key to release and cannot.
    setWritable("CHTE", false);
    const Outcome outcome = clearChargeLimit();
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 500);
    EXPECT_EQ(outcome.error->smcResult, SmcResult::notWritable);
}

// A limit is answered with what its first write did: a write the controller refused or did not
// keep is a failure the app can show, while the limit stays stored and the loop keeps trying.
TEST_F(ChargeLimitTest, ALimitWhoseFirstWriteDoesNotHoldIsAFailure) {
    struct Row {
        const char* name;
        double battery;
        bool adapter;
        bool writable;
        bool keepsWrites;
        bool success;
        // Set only when the controller refused the write. A write that was accepted but did not
        // stick is a failure without a controller result.
        std::optional<std::uint8_t> smcResult;
    };
    // With a limit of 80 and a band of 5, 90 asks for a pause, 60 for a resume, and 77 lies
    // between 75 and 80 and asks for nothing. The last two rows succeed although the key is
    // locked, because no write is attempted.
    const Row rows[] = {
        {"the pause is written and kept", 90, true, true, true, true, std::nullopt},
        {"the key refuses the write", 90, true, false, true, false, SmcResult::notWritable},
        {"the key ignores the write", 90, true, true, false, false, std::nullopt},
        {"the resume is refused", 60, true, false, true, false, SmcResult::notWritable},
        {"inside the band nothing is written", 77, true, false, true, true, std::nullopt},
        {"on battery nothing is written", 90, false, false, true, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig rig;
        rig.boot();
        rig.helper->clientDidConnect();
        rig.settle();
        // Starts the key on the side the row has to leave: released at 90, where a pause is due,
        // and engaged at 60, where a resume is due.
        rig.setStoredKey("CHTE", row.battery < 80 ? chteEngaged : chteReleased);
        ASSERT_EQ(SimulatedSmcStore::update(rig.macDir(), rig.keySet, [&](SimulatedSmcStore& store) {
                      SimulatedSmcKey entry = *store.key("CHTE");
                      entry.writable = row.writable;
                      entry.ignoresWrites = !row.keepsWrites;
                      store.setKey("CHTE", entry);
                      return true;
                  }),
                  std::nullopt);
        rig.setBattery(row.battery, row.adapter);
        const Outcome outcome = rig.setChargeLimit(80);
        EXPECT_EQ(outcome.success, row.success);
        if (!row.success) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, 500);
            EXPECT_EQ(outcome.error->smcResult, row.smcResult);
            EXPECT_FALSE(rig.state().lastWriteVerified);
        }
        // Checked for failed rows too, since the stored limit is what the loop keeps working from.
        EXPECT_TRUE(rig.storedState().hasLimitSet());
        EXPECT_EQ(rig.storedState().chargeLimit, 80);
    }
}

// The band the app sends governs where charging resumes below the limit, and survives a restart.
TEST_F(ChargeLimitTest, TheSailingBandSentGovernsWhereChargingResumes) {
    for (std::uint8_t refused : {std::uint8_t{0}, std::uint8_t{21}}) {
        const Outcome outcome = run([&](auto reply) { helper->setSailingBand(refused, reply); });
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, 400);
    }
    // Nothing has set a band yet, so this is the default, and the refused values left it alone.
    EXPECT_EQ(state().sailingBand, 5);

    setBattery(85);
    ASSERT_TRUE(setChargeLimit(80).success);
    ASSERT_EQ(storedKey("CHTE"), chteEngaged);
    // The new band takes effect without sending the limit again: the resume point moves from 80 −
    // 5 = 75 to 80 − 2 = 78, so 77 goes from held to charging.
    ASSERT_TRUE(run([&](auto reply) { helper->setSailingBand(2, reply); }).success);
    EXPECT_EQ(storedState().sailingBand, 2);
    setBattery(77);  // inside a band of 5, below a band of 2
    tick();
    EXPECT_EQ(storedKey("CHTE"), chteReleased);

    // The old helper is shut down and destroyed before the next boot, so the new one can know the
    // 2 only from what was stored.
    helper->shutdownGracefully();
    helper.reset();
    boot();
    EXPECT_EQ(state().sailingBand, 2);
}

class TwoKeyTest : public ChargeLimitTest {
protected:
    void SetUp() override {
        keySet = SmcKeySet::older;
        ChargeLimitTest::SetUp();
    }
};

// A refused first key does not end the attempt, unlike force-discharge, which undoes its first key
// when the second fails. The pause still counts as unverified, because it needs both keys.
TEST_F(TwoKeyTest, FirstKeyFailingStillWritesTheSecond) {
    setWritable("CH0B", false);
    setBattery(90);
    LogCapture capture;
    EXPECT_FALSE(setChargeLimit(80).success);
    EXPECT_EQ(storedKey("CH0B"), Bytes{0});
    EXPECT_EQ(storedKey("CH0C"), Bytes{2});
    EXPECT_FALSE(state().lastWriteVerified);
    EXPECT_EQ(capture.count(LogLevel::error, "charge enforcement pause:kSMCWriteKey"), 1u);
}

class NoMechanismTest : public ChargeLimitTest {
protected:
    // With no keys and no smart-charge service there is nothing the helper could use to hold a
    // charge.
    void SetUp() override {
        keySet = SmcKeySet::none;
        ChargeLimitTest::SetUp();
    }
};

// Nothing on this Mac can hold the charge: the limit is refused with an error the app shows,
// not stored, and nothing is written.
TEST_F(NoMechanismTest, ALimitNothingCanApplyIsRefused) {
    setBattery(90);
    LogCapture capture;
    const Outcome outcome = setChargeLimit(80);
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 503);
    EXPECT_EQ(outcome.error->message, "Charge limiting isn't supported on this Mac.");
    // Unlike a failed write, which keeps the limit for later ticks, this refusal stores nothing,
    // so there is nothing to retry and no repeated error in the log.
    EXPECT_FALSE(state().hasLimitSet());
    tick(3);
    EXPECT_TRUE(smcWrites().empty());
    EXPECT_EQ(capture.count(LogLevel::error, "limit is NOT being applied"), 0u);
}

// A clear means no limit until a client sets one: neither a later connect nor a restart of the
// helper arms the old number again.
TEST_F(ChargeLimitTest, AClearedLimitStaysClearedAcrossReconnectsAndRestarts) {
    setBattery(90);
    ASSERT_TRUE(setChargeLimit(80).success);
    ASSERT_TRUE(clearChargeLimit().success);
    EXPECT_FALSE(state().hasLimitSet());
    helper->clientDidDisconnect();
    settle();
    LogCapture capture;
    helper->clientDidConnect();
    settle();
    // The battery is still at 90, so if the old limit of 80 came back, these ticks would pause
    // charging and engage CHTE.
    tick(2);
    EXPECT_EQ(capture.count(LogLevel::notice, "client connect — arming polling loop"), 0u);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    EXPECT_FALSE(storedState().hasLimitSet());

    // The restarted helper finds the number 80 and a recent write time in its stored state;
    // neither may be taken for a limit in force.
    helper->shutdownGracefully();  // stamps lastWriteAt
    helper.reset();
    boot();
    helper->clientDidConnect();
    settle();
    tick(2);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    EXPECT_FALSE(state().hasLimitSet());
}

}  // namespace
}  // namespace pelmox::test
