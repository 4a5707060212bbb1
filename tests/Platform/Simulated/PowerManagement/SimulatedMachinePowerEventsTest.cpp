/*
 * Checks the simulated Mac's sleep messages, lid and external display. A sleep test changes the
 * machine through SimulatedMac, moves the virtual clock by one watch interval so that the change
 * is noticed, and pumps the main queue, which is when the registered callback runs. Messages are
 * compared as pairs of type and argument. Acknowledgements go back through allowPowerChange() with
 * the registration's root port and the message's argument.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Simulated/PowerManagement/SimulatedExternalDisplay.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Message = std::pair<std::uint32_t, std::intptr_t>;

// The order of the members matters, as they are built in the order they are declared: mac needs
// dir and clock, and events needs mac and mainQueue.
class SimulatedMachineSleepTest : public ::testing::Test {
  protected:
    void setAsleep(bool asleep) {
        mac->update([asleep](SimulatedMachine& m) { m.system.asleep = asleep; });
    }
    // Lets the watch look at the machine once; what it posts waits on the main queue.
    void watchOnce() { clock->advance(SimulatedMac::watchInterval); }

    // The callback keeps a reference to the vector, so the vector must outlive any pump that can
    // still deliver to it.
    PowerEvents::Registration listen(std::vector<Message>& into) {
        return events->registerForSystemPower([&into](std::uint32_t type, std::intptr_t argument) {
            into.emplace_back(type, argument);
        });
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac = SimulatedMac::open(dir / "sim", clock);
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::shared_ptr<SimulatedMachinePowerEvents> events =
        SimulatedMachinePowerEvents::create(mac, mainQueue);
};

// The lid is asked afresh each time, so an edit by another process (here a second Mac on the
// same directory) counts as soon as the file has changed.
TEST_F(SimulatedMachineSleepTest, LidFollowsAnEditOfTheMachineFile) {
    const SimulatedMachineLidState lid(mac);
    EXPECT_EQ(lid.clamshellClosed(), false);
    auto otherProcess = SimulatedMac::open(dir / "sim", clock);
    otherProcess->update([](SimulatedMachine& m) { m.system.lidClosed = true; });
    EXPECT_EQ(lid.clamshellClosed(), true);
    mac->update([](SimulatedMachine& m) { m.system.lidClosed = false; });
    EXPECT_EQ(lid.clamshellClosed(), false);
}

// The display is read from the machine as the Mac last read it: a change through the Mac counts
// at once, an edit by another process once the watch (running while anyone observes the Mac, as
// the power monitor always does) has looked at the file.
TEST_F(SimulatedMachineSleepTest, ExternalDisplayFollowsTheMachine) {
    // Kept in a variable so that the observation lasts until the watchOnce() below, which needs a
    // running watch to see the other process's edit.
    const auto watched = mac->observeMachineChanges([] {});
    const SimulatedExternalDisplay display(mac);
    EXPECT_TRUE(display.hasExternalDisplay());
    mac->update([](SimulatedMachine& m) { m.system.externalDisplayConnected = false; });
    EXPECT_FALSE(display.hasExternalDisplay());

    auto otherProcess = SimulatedMac::open(dir / "sim", clock);
    otherProcess->update([](SimulatedMachine& m) { m.system.externalDisplayConnected = true; });
    // The second Mac has changed the file, while display answers from what mac last read, which is
    // still false at this point.
    watchOnce();
    mac->settle();
    EXPECT_TRUE(display.hasExternalDisplay());
}

TEST_F(SimulatedMachineSleepTest, SleepAndWakeArriveInOrderOnTheMainQueue) {
    std::vector<Message> received;
    const auto registration = listen(received);
    EXPECT_NE(registration.rootPort, 0u);
    EXPECT_NE(registration.notifierObject, 0u);

    watchOnce();
    EXPECT_EQ(mainQueue->pump(), 0u) << "nothing changed";

    setAsleep(true);
    watchOnce();
    EXPECT_TRUE(received.empty()) << "delivered only when the main queue runs";
    mainQueue->pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, PowerMessage::systemWillSleep);
    EXPECT_NE(received[0].second, 0);
    // Acknowledges with the message's own argument. The second sleep below is not acknowledged, so
    // the list compared at the end holds this one entry.
    events->allowPowerChange(registration.rootPort, received[0].second);

    clock->advance(5 * SimulatedMac::watchInterval);
    EXPECT_EQ(mainQueue->pump(), 0u) << "still asleep is no new message";

    // Two changes wait on the queue before a single pump, which shows that they are neither merged
    // nor reordered: one message before, three after.
    setAsleep(false);
    watchOnce();
    setAsleep(true);
    watchOnce();
    mainQueue->pump();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1].first, PowerMessage::systemHasPoweredOn);
    EXPECT_EQ(received[2].first, PowerMessage::systemWillSleep);
    EXPECT_NE(received[2].second, received[0].second) << "each sleep has its own argument";
    EXPECT_EQ(events->acknowledgements(),
              (std::vector<Message>{{registration.rootPort, received[0].second}}));
}

TEST_F(SimulatedMachineSleepTest, NothingIsDeliveredOnceTheRegistrationHasEnded) {
    using Registration = PowerEvents::Registration;
    // The two ways to end a registration go by different fields of it, the notifier object or the
    // root port.
    struct Row {
        const char* name;
        void (*end)(PowerEvents&, const Registration&);
    };
    const Row rows[] = {
        {"deregister",
         [](PowerEvents& e, const Registration& r) { e.deregister(r.notifierObject); }},
        {"closeConnection",
         [](PowerEvents& e, const Registration& r) { e.closeConnection(r.rootPort); }},
    };
    // Follows the machine's state. Each row flips it twice, to true and back to false, so both
    // rows start awake and so does the registration after the loop.
    bool asleep = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Message> received;
        const auto registration = listen(received);
        asleep = !asleep;
        setAsleep(asleep);
        watchOnce();  // posted, not yet delivered
        row.end(*events, registration);
        // The posted task is still on the queue and runs, hence 1, but it must not reach the
        // callback.
        EXPECT_EQ(mainQueue->pump(), 1u);
        EXPECT_TRUE(received.empty());

        asleep = !asleep;
        setAsleep(asleep);
        watchOnce();
        EXPECT_EQ(mainQueue->pump(), 0u);
        EXPECT_EQ(clock->pendingCount(), 0u) << "the watch stops with nobody listening";
    }

    // A new registration starts from the machine as it is then and watches again.
    std::vector<Message> received;
    listen(received);
    watchOnce();
    EXPECT_EQ(mainQueue->pump(), 0u);
    // Only the machine changes here; the variable stays false, so the expectation below reads it
    // as the state before the change and picks systemWillSleep.
    setAsleep(!asleep);
    watchOnce();
    mainQueue->pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first,
              asleep ? PowerMessage::systemHasPoweredOn : PowerMessage::systemWillSleep);
}

// The clock's thread notices, the main thread delivers and acknowledges.
TEST_F(SimulatedMachineSleepTest, MessagesCrossFromTheClockThreadToTheMainThread) {
    constexpr std::size_t transitions = 20;
    std::vector<Message> received;
    std::set<std::thread::id> deliveringThreads;
    // Declared ahead because the callback captures it by reference; the callback runs when this
    // thread works the main queue, which is after the assignment.
    std::uint32_t rootPort = 0;
    rootPort = events
                   ->registerForSystemPower([&](std::uint32_t type, std::intptr_t argument) {
                       deliveringThreads.insert(std::this_thread::get_id());
                       received.emplace_back(type, argument);
                       if (type == PowerMessage::systemWillSleep)
                           events->allowPowerChange(rootPort, argument);
                   })
                   .rootPort;
    std::thread timer([this] {
        // Each flip is followed by one look of the watch, so 20 flips give 20 messages: a sleep
        // for each even i, starting with 0, and a wake for each odd one.
        for (std::size_t i = 0; i < transitions; ++i) {
            setAsleep(i % 2 == 0);
            watchOnce();
        }
    });
    EXPECT_TRUE(test::eventually(*mainQueue, [&] { return received.size() >= transitions; }));
    timer.join();
    // The timer thread has ended and posts nothing more, so this pump brings out any message
    // beyond the 20 waited for, and the exact count below would fail.
    mainQueue->pump();

    ASSERT_EQ(received.size(), transitions);
    EXPECT_EQ(deliveringThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    std::set<std::intptr_t> sleepArguments;
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].first,
                  i % 2 == 0 ? PowerMessage::systemWillSleep : PowerMessage::systemHasPoweredOn);
        if (i % 2 == 0) sleepArguments.insert(received[i].second);
    }
    // A set drops duplicates, so 10 entries from 10 sleeps mean that no argument was used twice.
    EXPECT_EQ(sleepArguments.size(), transitions / 2);
    EXPECT_EQ(events->acknowledgements().size(), transitions / 2);
}

}  // namespace
}  // namespace pelmox
