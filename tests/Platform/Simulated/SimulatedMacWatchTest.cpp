// The simulated Mac, calendar and display watchers as the program runs them: asleep until their
// folder changes or the battery's next visible change is due.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/PowerManagement/DisplayChangeNotifier.h"
#include "Platform/Simulated/Desktop/SimulatedEventStore.h"
#include "Platform/Simulated/PowerManagement/SimulatedExternalDisplay.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Support/Eventually.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

SimulatedMac::Options onEvents() {
    SimulatedMac::Options options;
    options.watchMode = SimulatedWatchMode::onEvents;
    return options;
}

// A virtual clock that counts the deadlines set on it.
class CountingClock final : public Clock {
public:
    WallTime now() const override { return inner->now(); }
    MonotonicTime monotonicNow() const override { return inner->monotonicNow(); }
    void advance(Duration delta) { inner->advance(delta); }

    const std::shared_ptr<VirtualClock> inner = std::make_shared<VirtualClock>();
    std::atomic<int> scheduled = 0;

protected:
    void schedule(MonotonicTime deadline, Duration leeway, std::function<void()> fire) override {
        ++scheduled;
        inner->callAt(deadline, std::move(fire), leeway);
    }
};

// Every move of the whole percentage is announced within two seconds, charging in bulk and in
// the taper and on battery, though the watch looks far less often than every second; also when
// the power-source observer joins a watch that machine observers had already put to sleep.
TEST(SimulatedMacWatchTest, ASleepingWatchAnnouncesEveryVisibleChangeOnTime) {
    test::TempDir dir;
    auto clock = std::make_shared<CountingClock>();
    auto mac = SimulatedMac::open(dir.path(), clock, onEvents());
    mac->update([](SimulatedMachine& m) { m.battery.charge_mAh = 0.75 * m.fullCharge_mAh(); });
    auto machineSubscription = mac->observeMachineChanges([] {});
    clock->advance(10s);
    mac->settle();
    std::vector<Duration> announced;
    const MonotonicTime origin = clock->monotonicNow();
    auto subscription = mac->observePowerSourceChanges([&] { announced.push_back(clock->monotonicNow() - origin); });
    const int scheduledBefore = clock->scheduled;

    std::vector<Duration> changed;
    const auto visible = [&] {
        const auto now = mac->current();
        return std::pair(std::llround(now->battery.percent), now->battery.isCharging);
    };
    auto last = visible();
    const auto follow = [&](Duration span) {
        for (auto t = 0s; t < span; t += 1s) {
            clock->advance(1s);
            mac->settle();
            if (const auto now = visible(); now != last) {
                changed.push_back(clock->monotonicNow() - origin);
                last = now;
            }
        }
    };
    follow(15min);
    mac->update([](SimulatedMachine& m) { m.adapter.connected = false; });
    follow(15min);

    ASSERT_GE(changed.size(), 10u) << "charged past 80 %, then drained by the load";
    for (const auto when : changed) {
        const bool announcedThen = std::ranges::any_of(announced, [&](Duration at) {
            return at >= when - 2s && at <= when + 2s;
        });
        EXPECT_TRUE(announcedThen) << "change at " << std::chrono::duration_cast<std::chrono::seconds>(when).count() << " s";
    }
    EXPECT_LE(announced.size(), changed.size() + 1) << "one announcement per change (and the unplugging)";
    EXPECT_LT(clock->scheduled - scheduledBefore, 200) << "in 30 minutes: asleep between the changes";
}

// Edits of the folder's files reach the Mac's machine observers, the display watcher and the
// calendar's observers without a look each second, woken by the kernel's events.
TEST(SimulatedMacWatchTest, EditsOfTheFolderWakeTheWatchers) {
    test::TempDir dir;
    const auto clock = Clock::system();
    auto mac = SimulatedMac::open(dir.path(), clock, onEvents());
    auto mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter center;
    std::atomic<int> screens = 0;
    const auto screenSubscription = center.addObserver("screens", [&](const Notification&) { ++screens; });
    const auto notifier = DisplayChangeNotifier::start(std::make_shared<SimulatedExternalDisplay>(mac), clock,
                                                       mainQueue, center, "screens");
    std::atomic<int> calendarChanges = 0;
    const auto calendar = SimulatedEventStore::create(dir.path(), clock, SimulatedWatchMode::onEvents);
    const auto calendarSubscription = calendar->observeChanges([&] { ++calendarChanges; });

    auto document = nlohmann::json::parse(*readWholeFile(mac->machineFile()));
    document["system"]["externalDisplayConnected"] = false;  // the built-in machine has one
    ASSERT_EQ(writeFileAtomically(mac->machineFile(), document.dump(2), 0600), std::nullopt);
    EXPECT_TRUE(test::eventually(*mainQueue, [&] { return screens == 1; })) << "the display watcher heard of it";
    EXPECT_FALSE(mac->systemState().externalDisplayConnected);

    SimulatedEventStore::Contents contents;
    contents.authorization = EventAuthorizationStatus::fullAccess;
    ASSERT_EQ(writeFileAtomically(dir / SimulatedEventStore::fileName,
                                  SimulatedEventStore::toJson(contents).dump(), 0600),
              std::nullopt);
    EXPECT_TRUE(test::eventually(*mainQueue, [&] { return calendarChanges >= 1; })) << "the calendar's observers";
    EXPECT_EQ(calendar->authorizationStatus(), EventAuthorizationStatus::fullAccess);
    EXPECT_EQ(screens, 1) << "the calendar's edit is not a display change";
}

}  // namespace
}  // namespace pelmox
