#include <gtest/gtest.h>

#include <memory>

#include <QTest>

#include "Support/QtTestApplication.h"
#include "Views/Drawing/FrameTicker.h"

namespace pelmox {
namespace {

// Widgets that move at the same time take their frames from one tick, so their window is
// painted once a frame; a ticker stopped or gone gets no more frames.
TEST(FrameTickerTest, ActiveTickersShareEachTickAndStopCleanly) {
    test::qtApplication();
    int first = 0, second = 0, third = 0;
    FrameTicker a([&] { ++first; });
    auto b = std::make_unique<FrameTicker>([&] { ++second; });
    // Stops itself on its second frame, as a widget does when its motion settles.
    FrameTicker* selfStopping = nullptr;
    FrameTicker c([&] {
        if (++third == 2) selfStopping->stop();
    });
    selfStopping = &c;
    a.start();
    b->start();
    c.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first >= 3; }, 5000));
    EXPECT_EQ(second, first) << "one tick, both frames";
    EXPECT_EQ(third, 2);
    EXPECT_FALSE(c.isActive());

    b.reset();  // an active ticker that goes leaves the tick
    a.stop();
    const int stoppedAt = first;
    a.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first >= stoppedAt + 2; }, 5000));
    EXPECT_EQ(third, 2);
    a.stop();
    EXPECT_FALSE(a.isActive());
}

}  // namespace
}  // namespace pelmox
