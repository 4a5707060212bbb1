/*
 * Follows drawing passes through the job store: begin starts a pending set, add and addEffect fill
 * it, and commit makes it the live set that replay runs. Calls are logged as text, so one
 * comparison covers which callbacks ran, in what order and at what time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewModels/Drawing/RecordingCanvas.h"
#include "ViewModels/Hero/PulseJobStore.h"

namespace pelmox {
namespace {

// One horizontal piece from the origin, so the x of its end is its length and serves as the job's
// name in the log.
PulseJobStore::Job job(double length, double phase) {
    return {{{{0, 0}, {length, 0}}}, SystemColors::primary(), false, phase};
}

struct Replay {
    std::vector<std::string> calls;

    // The callbacks capture this object, so it has to outlive the replays that use them.
    PulseJobStore::PulseStroke stroke() {
        return [this](const PulseJobStore::Job& job, double time) {
            calls.push_back("pulse " + std::to_string(static_cast<int>(job.segments[0].to.x)) + " at " +
                            std::to_string(time));
        };
    }
    PulseJobStore::Effect effect(std::string name) {
        return [this, name](Canvas&, double time) { calls.push_back(name + " at " + std::to_string(time)); };
    }
};

TEST(PulseJobStoreTest, ReplaysEffectsThenPulsesOfTheLastCommittedPass) {
    PulseJobStore store;
    Replay replay;
    RecordingCanvas canvas;
    store.begin();
    store.add(job(100, 0.5));
    store.add(job(0, 0));  // no length: draws nothing
    store.addEffect(replay.effect("glow"));
    store.addEffect(replay.effect("halo"));
    store.replay(canvas, 10, replay.stroke());
    EXPECT_TRUE(replay.calls.empty()) << "nothing is live before commit";

    store.commit();
    store.replay(canvas, 10, replay.stroke());
    // The effects run first, in the order they were added, although the jobs were added before
    // them. Effects get the plain time, while a pulse gets time plus phase, 10 + 0.5 = 10.5.
    EXPECT_EQ(replay.calls, (std::vector<std::string>{"glow at 10.000000", "halo at 10.000000",
                                                      "pulse 100 at 10.500000"}));
    // The job of no length is skipped on replay but still counts as pending.
    EXPECT_EQ(store.pending().size(), 2u) << "the pending jobs stay until the next pass";
}

TEST(PulseJobStoreTest, APassWithoutCommitLeavesTheLiveSet) {
    PulseJobStore store;
    store.begin();
    store.add(job(50, 0));
    store.commit();
    store.begin();
    store.add(job(70, 0));
    store.add(job(80, 0));
    // The second begin and its two jobs must not disturb the live set: the job of length 50 stays
    // until the next commit replaces it.
    ASSERT_EQ(store.live().size(), 1u);
    EXPECT_EQ(store.live()[0].segments[0].to.x, 50);
    store.commit();
    EXPECT_EQ(store.live().size(), 2u);
}

TEST(PulseJobStoreTest, AnEmptyReplayDrawsNothing) {
    PulseJobStore store;
    RecordingCanvas canvas;
    Replay replay;
    store.begin();
    store.commit();
    store.replay(canvas, 1, replay.stroke());
    EXPECT_TRUE(replay.calls.empty());
    EXPECT_TRUE(canvas.operations.empty());
    EXPECT_EQ(store.liveEffectCount(), 0u);
}

}  // namespace
}  // namespace pelmox
