/*
 * Checks the timer that drives animation repaints. The timeline runs only while its conditions
 * allow motion; then each deadline on the clock posts work to the GUI thread, and that work counts
 * a frame and calls the repaint callback. A virtual clock replaces waiting, so frame counts are
 * exact, and the posting function is swapped to run work at once, hold it back or count it. Much
 * of the care goes into stopping: a deadline or posted work may still be outstanding when the
 * timeline stops or is destroyed, and neither may cause a repaint.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "ViewModels/Drawing/AnimationTimeline.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Conditions = AnimationTimeline::Conditions;

// All four conditions in their moving state. The tests copy this and flip one field, so a failure
// points to a single condition.
constexpr Conditions moving{.visible = true, .windowActive = true, .hostActive = true, .reduceMotion = false};

// Frames counted on a virtual clock; posted work runs at once, as on the GUI thread.
class AnimationTimelineTest : public ::testing::Test {
  protected:
    // The clock must be declared before the timeline, since members are initialised in order and
    // the timeline's initialiser uses it.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    int repaints = 0;
    std::unique_ptr<AnimationTimeline> timeline = std::make_unique<AnimationTimeline>(
        clock, AnimationTimeline::displayRate(), [](std::function<void()> work) { work(); },
        [this] { ++repaints; });
};

TEST_F(AnimationTimelineTest, SixtyFramesASecondWhileEverythingAllows) {
    timeline->setConditions(moving);
    EXPECT_TRUE(timeline->isRunning());
    clock->advance(1s);
    EXPECT_EQ(timeline->frameCount(), 60u);
    EXPECT_EQ(repaints, 60);
    // Half a second more adds 30 frames to the 60, so the rate holds across separate advances.
    clock->advance(500ms);
    EXPECT_EQ(timeline->frameCount(), 90u);
}

TEST_F(AnimationTimelineTest, NoFramesWhenAnyConditionFails) {
    Conditions hidden = moving;
    hidden.visible = false;
    Conditions inactive = moving;
    inactive.windowActive = false;
    Conditions paused = moving;
    paused.hostActive = false;
    Conditions reduced = moving;
    reduced.reduceMotion = true;
    // The default Conditions are included because other tests pass {} to stop the timeline.
    for (const auto& conditions : {hidden, inactive, paused, reduced, Conditions{}}) {
        timeline->setConditions(conditions);
        EXPECT_FALSE(timeline->isRunning());
        clock->advance(1s);
    }
    EXPECT_EQ(timeline->frameCount(), 0u);
    EXPECT_EQ(repaints, 0);
}

TEST_F(AnimationTimelineTest, StopsAtOnceAndResumesOnTheNextInterval) {
    timeline->setConditions(moving);
    // A quarter of a second at 60 frames a second is 15 frames.
    clock->advance(250ms);
    const auto before = timeline->frameCount();
    EXPECT_EQ(before, 15u);
    Conditions hidden = moving;
    hidden.visible = false;
    timeline->setConditions(hidden);
    clock->advance(10s);
    EXPECT_EQ(timeline->frameCount(), before);
    // The one wake-up left behind has come and gone without scheduling another.
    EXPECT_EQ(clock->pendingCount(), 0u);
    timeline->setConditions(moving);
    // 100 ms give 6 frames. The 10 s spent stopped are not made up for with a burst.
    clock->advance(100ms);
    EXPECT_EQ(timeline->frameCount(), before + 6);
}

TEST_F(AnimationTimelineTest, AFrameThatStopsTheTimelineIsItsLast) {
    timeline = std::make_unique<AnimationTimeline>(
        clock, AnimationTimeline::displayRate(), [](std::function<void()> work) { work(); },
        [this] {
            // The callback stops the timeline from within its own frame, so the timeline must
            // check its state again before going on. Without that, the second would bring 60
            // repaints instead of 3.
            if (++repaints == 3) timeline->setConditions({});
        });
    timeline->setConditions(moving);
    clock->advance(1s);
    EXPECT_EQ(repaints, 3);
}

TEST_F(AnimationTimelineTest, NothingFiresAfterTheTimelineIsGone) {
    timeline->setConditions(moving);
    clock->advance(100ms);
    // Destroyed while running, so a deadline is still on the clock. Its callback captures the
    // fixture and must not reach the timeline that is gone.
    timeline.reset();
    const int before = repaints;
    clock->advance(1s);
    EXPECT_EQ(repaints, before);
}

TEST_F(AnimationTimelineTest, WorkPostedButNotYetRunIsDroppedOnceStopped) {
    // Posted work is held here instead of being run, as when the GUI thread is busy.
    std::vector<std::function<void()>> queued;
    timeline = std::make_unique<AnimationTimeline>(
        clock, AnimationTimeline::displayRate(), [&](std::function<void()> work) { queued.push_back(std::move(work)); },
        [this] { ++repaints; });
    timeline->setConditions(moving);
    // 20 ms pass the first deadline at about 16.7 ms but not a second at about 33.3 ms, so exactly
    // one piece of work is waiting.
    clock->advance(20ms);
    ASSERT_EQ(queued.size(), 1u);
    timeline->setConditions({});
    // The held work does run, but after the stop, so it has to check the state when it runs and
    // not only when it was posted.
    for (auto& work : queued) work();
    EXPECT_EQ(repaints, 0);
}

// A deadline left behind by a timeline that stopped, or is gone, fires on the clock's thread
// while the program may be quitting: it hands nothing to the GUI thread then.
TEST_F(AnimationTimelineTest, ADeadlineLeftBehindPostsNothing) {
    int posts = 0;
    // Counts the posts themselves. Counting repaints would not be enough, because work that was
    // posted and then dropped also leaves them unchanged.
    const auto counting = [&](std::function<void()> work) {
        ++posts;
        work();
    };
    struct Case {
        const char* name;
        bool destroy;  // else stopped
    };
    for (const Case c : {Case{"stopped", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.name);
        posts = 0;
        timeline = std::make_unique<AnimationTimeline>(clock, AnimationTimeline::displayRate(), counting,
                                                       [this] { ++repaints; });
        timeline->setConditions(moving);
        clock->advance(50ms);
        const int running = posts;
        // Three frame intervals fit into 50 ms, which shows that the timeline was really running
        // before it is stopped or destroyed.
        EXPECT_EQ(running, 3);
        if (c.destroy) {
            timeline.reset();
        } else {
            timeline->setConditions({});
        }
        // One deadline must still be pending, otherwise the next advance would fire nothing and
        // the check after it would prove nothing.
        ASSERT_EQ(clock->pendingCount(), 1u);
        clock->advance(1s);
        EXPECT_EQ(posts, running);
    }
}

TEST_F(AnimationTimelineTest, TimeIsTheWallClockInSecondsSince2001) {
    // 2026-01-01T00:00:00Z is 788918400 s after 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ(timeline->time(), 788918400);
    // Advancing the virtual clock moves its wall time too, and fractions of a second are kept.
    clock->advance(1500ms);
    EXPECT_DOUBLE_EQ(timeline->time(), 788918401.5);
}

}  // namespace
}  // namespace pelmox
