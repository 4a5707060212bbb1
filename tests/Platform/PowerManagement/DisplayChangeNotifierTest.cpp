#include "Platform/PowerManagement/DisplayChangeNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

class SwitchableDisplay final : public ExternalDisplayProbe {
public:
    bool hasExternalDisplay() const override { return connected; }
    std::atomic<bool> connected{false};
};

// One notification per change of the display, seen at the next check; the checks keep their
// once-a-second grid while they share the clock's wake-ups.
TEST(DisplayChangeNotifierTest, PostsOneNotificationPerChange) {
    auto clock = std::make_shared<VirtualClock>();
    auto mainQueue = std::make_shared<PumpedMainQueue>();
    auto display = std::make_shared<SwitchableDisplay>();
    NotificationCenter center;
    int posted = 0;
    const auto subscription = center.addObserver("screens", [&](const Notification&) { ++posted; });
    const auto notifier = DisplayChangeNotifier::start(display, clock, mainQueue, center, "screens");

    clock->advance(3s);
    mainQueue->pump();
    EXPECT_EQ(posted, 0);

    display->connected = true;
    clock->advance(1s);
    mainQueue->pump();
    EXPECT_EQ(posted, 1);
    clock->advance(5s);
    mainQueue->pump();
    EXPECT_EQ(posted, 1) << "no change, no notification";

    // A check may wait up to a second for another wake-up of the clock, never longer.
    display->connected = false;
    clock->callAt(clock->monotonicNow() + 1500ms, [] {});
    clock->advance(1s);
    mainQueue->pump();
    EXPECT_EQ(posted, 1);
    clock->advance(500ms);
    mainQueue->pump();
    EXPECT_EQ(posted, 2);
}

TEST(DisplayChangeNotifierTest, StopsCheckingWhenDestroyed) {
    auto clock = std::make_shared<VirtualClock>();
    NotificationCenter center;
    auto notifier = DisplayChangeNotifier::start(std::make_shared<SwitchableDisplay>(), clock,
                                                 std::make_shared<PumpedMainQueue>(), center, "screens");
    clock->advance(2s);
    EXPECT_EQ(clock->pendingCount(), 1u);
    notifier.reset();
    clock->advance(1s);
    EXPECT_EQ(clock->pendingCount(), 0u);
}

}  // namespace
}  // namespace pelmox
