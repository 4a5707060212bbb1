/*
 * Checks that a helper told to exit first hands charging back to the system, and that it still
 * exits when it cannot. The first suite runs one shutdown on several kinds of simulated Mac and
 * judges a snapshot taken inside the exit callback. The timing tests block the SMC queue to reach
 * the half-second deadline, and send each of three shutdown triggers through a HelperRig of its
 * own. Exit is a recorded callback here, so the test process lives on and can look at the result.
 */
#include <future>
#include <thread>

#include "HelperFixture.h"
#include "PelmoxHelper/SMCKeyTable.h"
#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox::test {
namespace {

struct Machine {
    // Becomes part of the generated test name, so it has to stay unique and made of letters,
    // digits or underscores.
    const char* name;
    SmcKeySet keySet;
    bool native;
};

// What the Mac looked like at the moment the helper asked to exit.
struct AtExit {
    // Holds just the keys that this Mac has. nativeLimit stays empty on a Mac without the native
    // feature.
    std::map<std::string, Bytes> keys;
    std::optional<std::uint32_t> nativeLimit;
    HelperState stored;
    MonotonicTime time;
};

class ShutdownTest : public HelperFixture, public ::testing::WithParamInterface<Machine> {
protected:
    void SetUp() override {
        // The key set and the native limit have to be chosen before boot(), so the helper starts
        // on the Mac that the parameter describes.
        keySet = GetParam().keySet;
        if (GetParam().native) {
            smartCharge = std::make_shared<SimulatedSmartCharge>();
            smartCharge->configure([](SimulatedSmartChargeConfig& c) { c.limit = 85; });
        }
        boot();
        helper->clientDidConnect();
        settle();
        // The snapshot is taken in the callback because anything read after shutdownGracefully()
        // returns could include writes made too late for a real process.
        onExit = [this] {
            atExit.time = clock->monotonicNow();
            atExit.stored = storedState();
            if (smartCharge) atExit.nativeLimit = smartCharge->config().limit;
            if (const auto store = SimulatedSmcStore::load(macDir())) {
                for (const auto& entry : smcKeyTable()) {
                    if (const auto* key = store->key(entry.key)) atExit.keys[std::string(entry.key)] = key->bytes;
                }
            }
        };
    }

    void engageEveryKey() {
        ASSERT_EQ(SimulatedSmcStore::update(macDir(), keySet, [](SimulatedSmcStore& store) {
                      for (const auto& entry : smcKeyTable()) {
                          if (const auto* found = store.key(entry.key)) {
                              // Copies the existing entry and replaces its bytes alone, so the
                              // key's other attributes stay as the store had them.
                              SimulatedSmcKey key = *found;
                              key.bytes = entry.engage;
                              store.setKey(std::string(entry.key), key);
                          }
                      }
                      return true;
                  }),
                  std::nullopt);
    }

    AtExit atExit;
};

TEST_P(ShutdownTest, EveryKeyIsNeutralBeforeTheProcessExits) {
    setBattery(90);
    ASSERT_TRUE(setChargeLimit(80).success);
    // Goes straight to the store, past the helper, and after the limit is set. Each key present
    // then starts from its engaged value, also those that a limit of 80 would not touch.
    engageEveryKey();
    const MonotonicTime start = clock->monotonicNow();
    LogCapture capture;

    helper->shutdownGracefully();

    ASSERT_EQ(exitCalls, 1);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(atExit.time, start);  // no time had to pass on the clock: well within 0.5 s
    for (const auto& [key, bytes] : atExit.keys) {
        // Neutral means zero in each byte at the key's own width, so a four-byte key is compared
        // with four zeros.
        EXPECT_EQ(bytes, Bytes(bytes.size(), 0)) << key;
    }
    if (GetParam().native) {
        EXPECT_EQ(atExit.nativeLimit, 0u);  // 100 %: no system limit
    }
    // The restore resets the hardware but not the user's choice: the limit of 80 is still on
    // record for the next run.
    EXPECT_EQ(atExit.stored.chargeLimit, 80);
    EXPECT_EQ(atExit.stored.sailingBand, 5);
    EXPECT_FALSE(atExit.stored.forceDischargeActive);
    EXPECT_FALSE(atExit.stored.heatPauseActive);
    EXPECT_FALSE(atExit.stored.topUpActive);
    // The restore itself counts as a write, so the record carries the current time of the clock.
    EXPECT_EQ(atExit.stored.lastWriteAt, HelperDate::fromWallTime(clock->now()));
    EXPECT_EQ(capture.count(LogLevel::notice, "shutdownGracefully — restoring SMC before exit"), 1u);

    smc->clearCalls();
    tick(2);
    EXPECT_TRUE(smc->calls().empty());  // the loop is gone
}

INSTANTIATE_TEST_SUITE_P(Machines, ShutdownTest,
                         ::testing::Values(Machine{"newerKeys", SmcKeySet::newer, false},
                                           Machine{"olderKeys", SmcKeySet::older, false},
                                           Machine{"bothKeySets", SmcKeySet::both, false},
                                           Machine{"newerKeysAndNative", SmcKeySet::newer, true},
                                           Machine{"nativeOnly", SmcKeySet::none, true}),
                         [](const auto& info) { return std::string(info.param.name); });

using ShutdownTimingTest = HelperFixture;

TEST_F(ShutdownTimingTest, ExitsHalfASecondLaterWhenTheRestoreCannotRun) {
    boot();
    setStoredKey("CHTE", {1, 0, 0, 0});
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Occupies the SMC queue until the gate opens, so the restore queued behind it cannot start.
    helper->smcQueue().async([opened] { opened.wait(); });  // a long SMC operation
    // Counted before the thread starts, so a change in the number shows that the shutdown has set
    // its deadline. Advancing the clock earlier would place that deadline after the 500 ms given
    // below, and the exit would not come.
    const std::size_t pendingBefore = clock->pendingCount();

    std::thread shutdown([this] { helper->shutdownGracefully(); });
    while (clock->pendingCount() == pendingBefore) std::this_thread::yield();  // its deadline is set
    // 499 ms is just short of the deadline and must not exit; one more millisecond makes it 500
    // and ends the wait.
    clock->advance(std::chrono::milliseconds(499));
    EXPECT_EQ(exitCalls, 0);
    clock->advance(std::chrono::milliseconds(1));
    shutdown.join();
    EXPECT_EQ(exitCalls, 1);
    EXPECT_EQ(storedKey("CHTE"), (Bytes{1, 0, 0, 0}));  // left for the next boot's recovery

    // Lets the blocked operation finish and the queue drain before the gate and the fixture are
    // destroyed.
    gate.set_value();
    settle();
}

TEST_F(ShutdownTimingTest, QuitAndAbortBothShutDown) {
    struct Row {
        const char* name;
        std::function<void(HelperImpl&)> trigger;
        LogLevel level;
        const char* line;
        const char* category;
    };
    const std::vector<Row> rows{
        {"quit", [](HelperImpl& h) { h.quit(); }, LogLevel::notice, "quit() received pid=4242", "HelperImpl"},
        {"request", [](HelperImpl& h) {
             HelperRequest request;
             request.id = 9;
             request.method = HelperMethod::quit;
             h.handle(request, [](HelperReply) { ADD_FAILURE() << "quit is never answered"; });
         },
         LogLevel::notice, "quit() received pid=4242", "HelperImpl"},
        {"abort", [](HelperImpl& h) { h.abortSignalReceived(); }, LogLevel::fault,
         "SIGABRT — running shutdownGracefully before exit", "Boot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HelperRig f;
        f.boot();
        // Engaged after boot, so the zeros found below come from the shutdown and not from
        // recovery at boot.
        f.setStoredKey("CHTE", {1, 0, 0, 0});
        LogCapture capture;
        row.trigger(*f.helper);
        EXPECT_EQ(f.exitCalls, 1);
        EXPECT_EQ(f.storedKey("CHTE"), (Bytes{0, 0, 0, 0}));
        // The entries are searched by hand because the category has to match as well, and count()
        // is given just a level and a text.
        bool found = false;
        for (const auto& entry : capture.entries()) {
            found = found || (entry.level == row.level && entry.category == row.category &&
                              entry.message.find(row.line) != std::string::npos);
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace pelmox::test
