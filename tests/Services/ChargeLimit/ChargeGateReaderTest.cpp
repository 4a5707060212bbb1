/*
 * Tests how ChargeGateReader turns polls of the CHTE key into published states, and how
 * ChargeGateReaderObservable shares one reader among several watchers. Polls come every 5 seconds
 * on a serial queue that runs on a virtual clock; the fixture advances the clock and then drains
 * the queue, so the polls are finished before a check. The key lives in a simulated controller
 * store in the temporary directory, where a test can change it between polls. When the key is
 * missing, a simulated smart charge client answers in its place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Services/ChargeLimit/ChargeGateReader.h"
#include "Services/ChargeLimit/ChargeGateReaderObservable.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class ChargeGateReaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The callback uses mutex and received, which are declared after the subscription and so
        // are destroyed before it. Ending the subscription here keeps it from reaching them too
        // late. The fallback test also calls this between its rows.
        subscription.reset();
        reader.reset();
    }

    void makeReader(SmcKeySet keySet, std::shared_ptr<SmartChargeFramework> smartCharge = nullptr) {
        smc = std::make_shared<SimulatedSmcConnection>(dir.path(), keySet);
        ChargeGateReader::Environment environment;
        environment.smc = smc;
        environment.smartCharge = std::move(smartCharge);
        environment.clock = clock;
        environment.queue = queue;
        reader = ChargeGateReader::create(environment);
        subscription = reader->statePublisher().subscribe([this](const ChargeGateState& state) {
            // The callback may run on the reader's queue while the test thread reads the list, so
            // both sides take the lock.
            std::lock_guard lock(mutex);
            received.push_back(state);
        });
        drain();
    }

    // A serial queue runs this empty block only after everything queued earlier, so returning from
    // sync means that work is done.
    void drain() { queue->sync([] {}); }

    // Moves time on and lets every poll it caused run.
    void advance(Duration delta) {
        clock->advance(delta);
        drain();
    }

    // The first poll is due at once: the virtual clock runs it at the next advance.
    void activate(bool active = true) {
        reader->setActive(active);
        // Lets the queue finish the switch before time moves, so that advance(0s) finds the poll
        // already due.
        drain();
        advance(0s);
    }

    // Changes the key in the store behind the reader's connection, as if the controller had
    // changed it. A failed ASSERT leaves only this helper, and the calling test carries on.
    void setCHTE(std::vector<std::uint8_t> bytes, std::string type = "ui32") {
        ASSERT_EQ(SimulatedSmcStore::update(dir.path(), SmcKeySet::newer,
                                            [&](SimulatedSmcStore& store) {
                                                store.setKey("CHTE", {type, bytes});
                                                return true;
                                            }),
                  std::nullopt);
    }

    std::vector<ChargeGateState> states() {
        std::lock_guard lock(mutex);
        return received;
    }
    // Needs at least one received state, which holds after makeReader because a new subscriber is
    // given the current state.
    ChargeGateState latest() { return states().back(); }

    // Lists the command byte of each call in order, failed calls included. In the expected lists 9
    // asks for key info and 5 reads the key.
    std::vector<std::uint8_t> commands() const {
        std::vector<std::uint8_t> sent;
        for (const auto& call : smc->calls()) sent.push_back(call.input.data8);
        return sent;
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>(ChargeGateReader::queueLabel, clock);
    std::shared_ptr<SimulatedSmcConnection> smc;
    std::shared_ptr<ChargeGateReader> reader;
    Subscription subscription;
    std::mutex mutex;
    std::vector<ChargeGateState> received;
};

TEST(ChargeGateReaderMapByte, MapsTheInhibitByte) {
    EXPECT_EQ(ChargeGateReader::mapByte(0), ChargeGateState::charging);
    EXPECT_EQ(ChargeGateReader::mapByte(1), ChargeGateState::paused);
    // Only 1 means paused. Other nonzero bytes are unknown and are not taken as a plain "true".
    EXPECT_EQ(ChargeGateReader::mapByte(2), ChargeGateState::unknown);
    EXPECT_EQ(ChargeGateReader::mapByte(255), ChargeGateState::unknown);
}

TEST_F(ChargeGateReaderTest, NeverActivatedReaderOnlyOpensAndPublishesUnknown) {
    makeReader(SmcKeySet::newer);
    // A minute would hold twelve polls, so a timer running by mistake would show up as calls.
    advance(1min);
    EXPECT_EQ(states(), std::vector<ChargeGateState>{ChargeGateState::unknown});
    EXPECT_EQ(smc->opens(), 1);
    EXPECT_TRUE(smc->calls().empty());
}

TEST_F(ChargeGateReaderTest, PublishesEachDistinctByteOncePerChange) {
    makeReader(SmcKeySet::newer);
    activate();
    EXPECT_EQ(latest(), ChargeGateState::charging) << "the first poll runs at once";
    // Reads the same value again, which adds a read but no state. With the poll at activation, the
    // four steps make the five reads expected below.
    advance(5s);
    setCHTE({1, 0, 0, 0});
    advance(5s);
    setCHTE({2, 0, 0, 0});
    advance(5s);
    setCHTE({0, 9, 9, 9});  // only the first byte decides
    advance(5s);
    EXPECT_EQ(states(), (std::vector<ChargeGateState>{ChargeGateState::unknown, ChargeGateState::charging,
                                                      ChargeGateState::paused, ChargeGateState::unknown,
                                                      ChargeGateState::charging}));
    // One key-info request for the whole run, then one read per poll.
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{9, 5, 5, 5, 5, 5}));
}

TEST_F(ChargeGateReaderTest, StopsPollingWhenInactiveAndRestartsAtOnce) {
    makeReader(SmcKeySet::newer);
    activate();
    activate(false);
    const auto callsBefore = smc->calls().size();
    advance(1min);
    EXPECT_EQ(smc->calls().size(), callsBefore);
    activate();
    EXPECT_EQ(smc->calls().size(), callsBefore + 1) << "cached size and type: one read";
}

TEST_F(ChargeGateReaderTest, FailedCachedReadAsksForKeyInfoAgainInTheSamePoll) {
    makeReader(SmcKeySet::newer);
    activate();
    setCHTE({1, 0, 0, 0});
    smc->clearCalls();
    // Only the read with the cached size and type fails. The reader then asks for key info and
    // reads again, which gives the list 5, 9, 5 within one poll.
    smc->failNextCalls(IOReturnCode::error, 1);
    advance(5s);
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{5, 9, 5}));
    EXPECT_EQ(latest(), ChargeGateState::paused) << "the fresh value is published";
}

TEST_F(ChargeGateReaderTest, FailedReadsPublishUnknownAndPollingGoesOn) {
    makeReader(SmcKeySet::newer);
    activate();
    // With the key-info request failing too, the poll has no value left to publish, so it reports
    // unknown instead of keeping the old state.
    smc->failNextCalls(IOReturnCode::error, 2);  // the cached read and the key-info request
    advance(5s);
    EXPECT_EQ(latest(), ChargeGateState::unknown);
    advance(5s);
    EXPECT_EQ(latest(), ChargeGateState::charging);
}

TEST_F(ChargeGateReaderTest, MissingControllerPublishesUnknownAndRetriesOnEveryStart) {
    smc = nullptr;
    auto connection = std::make_shared<SimulatedSmcConnection>(dir.path(), SmcKeySet::newer);
    // The service has to be missing before create() opens the connection, which is why this test
    // does not go through makeReader.
    connection->setServiceAvailable(false);
    ChargeGateReader::Environment environment{connection, nullptr, clock, queue};
    reader = ChargeGateReader::create(environment);
    subscription = reader->statePublisher().subscribe([this](const ChargeGateState& state) {
        std::lock_guard lock(mutex);
        received.push_back(state);
    });
    activate();
    EXPECT_EQ(latest(), ChargeGateState::unknown);
    EXPECT_TRUE(connection->calls().empty());
    connection->setServiceAvailable(true);
    // Activating again without stopping first is enough to make the reader try to open the
    // controller once more.
    activate();
    EXPECT_EQ(latest(), ChargeGateState::charging);
}

struct FallbackRow {
    const char* name;
    SmcKeySet keySet;
    bool resizeCHTE;                 // CHTE present but one byte long
    bool frameworkPresent;
    std::uint32_t limit;
    bool engaged;
    // Makes the engaged query fail. The rows with limit 100 and limit 0 set it as a trap: had the
    // reader asked, they would give unknown and not charging.
    bool engagedFails;
    ChargeGateState expected;
};

TEST_F(ChargeGateReaderTest, MissingKeyFallsBackToTheSystemClientOrStops) {
    const FallbackRow rows[] = {
        {"older keys, limit 80 engaged", SmcKeySet::older, false, true, 80, true, false, ChargeGateState::paused},
        {"older keys, limit 80 not engaged", SmcKeySet::older, false, true, 80, false, false, ChargeGateState::charging},
        {"limit 100 is not asked about", SmcKeySet::older, false, true, 100, true, true, ChargeGateState::charging},
        {"limit 0 is not asked about", SmcKeySet::none, false, true, 0, true, true, ChargeGateState::charging},
        {"engaged query fails", SmcKeySet::older, false, true, 80, true, true, ChargeGateState::unknown},
        {"one-byte CHTE counts as missing", SmcKeySet::newer, true, true, 85, true, false, ChargeGateState::paused},
        {"no framework", SmcKeySet::older, false, false, 80, true, false, ChargeGateState::unsupported},
        {"one-byte CHTE, no framework", SmcKeySet::newer, true, false, 80, true, false, ChargeGateState::unsupported},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        received.clear();
        // The store file outlives the reader. Removing it lets each row start from its own key set
        // and not from the keys of the row before.
        std::filesystem::remove(dir / SimulatedSmcStore::fileName);
        if (row.resizeCHTE) setCHTE({1}, "ui8 ");
        auto smartCharge = std::make_shared<SimulatedSmartCharge>();
        smartCharge->configure([&](SimulatedSmartChargeConfig& config) {
            config.frameworkPresent = row.frameworkPresent;
            config.limit = row.limit;
            config.engaged = row.engaged;
            if (row.engagedFails) config.engagedError = "no answer";
        });
        makeReader(row.keySet, smartCharge);
        activate();
        EXPECT_EQ(latest(), row.expected);
        if (row.frameworkPresent) {
            EXPECT_EQ(smartCharge->loadedPath(), ChargeGateReader::powerUIPath);
            EXPECT_EQ(smartCharge->clientName(), "Pelmox");
        }
    }
}

TEST_F(ChargeGateReaderTest, FallbackIsKeptAndTheControllerIsNotReadAgain) {
    auto smartCharge = std::make_shared<SimulatedSmartCharge>();
    smartCharge->configure([](SimulatedSmartChargeConfig& config) { config.limit = 80; });
    LogCapture logs;
    makeReader(SmcKeySet::older, smartCharge);
    activate();
    EXPECT_EQ(logs.count(LogLevel::notice, "falling back to native PowerUI"), 1u);
    // Taken after the poll that found the key missing. The count is the same at the end, so the
    // two later polls went to the client alone.
    const auto controllerCalls = smc->calls().size();
    smartCharge->configure([](SimulatedSmartChargeConfig& config) { config.engaged = false; });
    advance(5s);
    EXPECT_EQ(latest(), ChargeGateState::charging);
    // An error from the client gives unknown and not unsupported, so the fallback stays in use
    // after a failed query.
    smartCharge->configure([](SimulatedSmartChargeConfig& config) { config.getError = "busy"; });
    advance(5s);
    EXPECT_EQ(latest(), ChargeGateState::unknown);
    EXPECT_EQ(smc->calls().size(), controllerCalls);
}

TEST_F(ChargeGateReaderTest, UnsupportedStopsTheTimerForTheRestOfTheRun) {
    makeReader(SmcKeySet::none);
    activate();
    EXPECT_EQ(latest(), ChargeGateState::unsupported);
    const auto calls = smc->calls().size();
    advance(1min);
    // A new activation does not revive the reader once it is unsupported, whereas a missing
    // controller is tried again at each start.
    activate();
    advance(1min);
    EXPECT_EQ(smc->calls().size(), calls);
    EXPECT_EQ(states(), (std::vector<ChargeGateState>{ChargeGateState::unknown, ChargeGateState::unsupported}));
}

TEST_F(ChargeGateReaderTest, StateChangesAreLoggedAtMostOncePerMinute) {
    LogCapture logs;
    makeReader(SmcKeySet::newer);
    activate();  // charging at 0 s: logged
    for (int poll = 1; poll <= 24; ++poll) {  // two minutes of a state that flips every poll
        // Odd polls write 1 (paused) and even polls write 0 (charging), so poll 12 at 60 s is
        // charging and poll 13 at 65 s is paused.
        setCHTE({static_cast<std::uint8_t>(poll % 2), 0, 0, 0});
        advance(5s);
    }
    // The starting unknown, charging at activation and 24 flips make 26. In the log, the line at
    // 65 s blocks the next until 125 s, and the run ends at 120 s.
    EXPECT_EQ(states().size(), 26u) << "every change is published";
    // At 0 s (charging); 60 s is charging again, so the next line waits for paused at 65 s.
    EXPECT_EQ(logs.count(LogLevel::debug, "CHTE state changed"), 2u);
}

TEST_F(ChargeGateReaderTest, SeesTheHelpersChargeLimitHoldWithinOnePoll) {
    // The simulated Mac uses the same directory as the reader's connection, so one write to the
    // key changes both the battery it shows and the value the reader polls.
    const auto mac = SimulatedMac::open(dir.path(), clock);
    makeReader(SmcKeySet::newer);
    activate();
    ASSERT_EQ(latest(), ChargeGateState::charging);
    ASSERT_TRUE(mac->current()->battery.isCharging);

    // The helper's own connection engages the inhibit key, as its enforcement loop does.
    SimulatedSmcConnection helper(dir.path(), SmcKeySet::newer);
    const auto handle = helper.open().handle;
    auto write = [&](std::uint8_t value) {
        SMCParamStruct input{};
        input.key = *smcFourCharCode("CHTE");
        input.data8 = SmcCommand::writeKey;
        input.keyInfo.dataSize = 4;
        input.keyInfo.dataType = *smcFourCharCode("ui32");
        // Only the first byte is set. The struct starts zeroed, so the other three of the four
        // bytes are 0.
        input.bytes[0] = value;
        SMCParamStruct output{};
        // The call itself can succeed while the controller reports an error for the key, so both
        // codes are checked. The ASSERTs leave only this lambda, not the test.
        ASSERT_EQ(helper.callStruct(handle, SmcConnection::structSelector, input, output), IOReturnCode::success);
        ASSERT_EQ(output.result, SmcResult::success);
    };
    write(1);
    advance(5s);
    EXPECT_EQ(latest(), ChargeGateState::paused);
    EXPECT_FALSE(mac->current()->battery.isCharging) << "the battery really holds";
    write(0);
    advance(5s);
    EXPECT_EQ(latest(), ChargeGateState::charging);
    EXPECT_TRUE(mac->current()->battery.isCharging);
}

TEST_F(ChargeGateReaderTest, DestructionClosesTheConnection) {
    makeReader(SmcKeySet::newer);
    activate();
    subscription.reset();
    reader.reset();
    // The fixture still holds the connection, so its counter can be read after the reader is gone.
    EXPECT_EQ(smc->closes(), 1);
    // Moves time past many poll periods to show that a timer left on the clock does no harm once
    // the reader is destroyed.
    advance(1min);
}

class CountingReader final : public ChargeGateReading {
public:
    ValuePublisher<ChargeGateState> statePublisher() const override { return subject.publisher(); }
    void setActive(bool active) override { calls.push_back(active); }
    // Starts at charging so that the reader's value can be told apart from the unknown that the
    // observable shows at first.
    CurrentValueSubject<ChargeGateState> subject{ChargeGateState::charging};
    std::vector<bool> calls;
};

TEST(ChargeGateReaderObservableTest, CountsWatchersAndRepublishesOnTheMainQueue) {
    auto mainQueue = std::make_shared<PumpedMainQueue>();
    auto reader = std::make_shared<CountingReader>();
    auto observable = ChargeGateReaderObservable::create(reader, mainQueue);
    EXPECT_EQ(observable->state.get(), ChargeGateState::unknown) << "until the main queue runs";
    mainQueue->pump();
    EXPECT_EQ(observable->state.get(), ChargeGateState::charging);

    // Only the step from zero watchers to one activates the reader, so the second retain sends
    // nothing, and neither does the release that leaves one watcher.
    observable->retainActive();
    observable->retainActive();
    observable->releaseActive();
    EXPECT_EQ(reader->calls, std::vector<bool>{true}) << "one watcher is left";
    observable->releaseActive();
    // This release finds the count already at zero. It sends false again but must not go to -1, or
    // the next retain would only reach zero and leave the reader inactive.
    observable->releaseActive();
    observable->retainActive();
    EXPECT_EQ(reader->calls, (std::vector<bool>{true, false, false, true})) << "never below zero";

    reader->subject.send(ChargeGateState::paused);
    mainQueue->pump();
    EXPECT_EQ(observable->state.get(), ChargeGateState::paused);
}


TEST(ChargeGateReaderObservableTest, ARepeatedReadingWakesNoObserver) {
    auto mainQueue = std::make_shared<PumpedMainQueue>();
    auto reader = std::make_shared<CountingReader>();
    auto observable = ChargeGateReaderObservable::create(reader, mainQueue);
    mainQueue->pump();
    std::vector<ChargeGateState> seen;
    // This subscription does not replay the current value, charging, so the list begins with the
    // first change.
    auto watching = observable->state.subscribe([&](const ChargeGateState& state) { seen.push_back(state); });
    for (const auto state : {ChargeGateState::paused, ChargeGateState::paused, ChargeGateState::charging,
                             ChargeGateState::unsupported, ChargeGateState::unsupported}) {
        reader->subject.send(state);
    }
    // All five values are sent before the queue runs, yet charging in the middle still arrives.
    // Values are therefore handed over one by one and not merged into the last, and only direct
    // repeats are dropped.
    mainQueue->pump();
    EXPECT_EQ(seen, (std::vector{ChargeGateState::paused, ChargeGateState::charging, ChargeGateState::unsupported}));
    EXPECT_EQ(observable->state.get(), ChargeGateState::unsupported);
}

}  // namespace
}  // namespace pelmox
