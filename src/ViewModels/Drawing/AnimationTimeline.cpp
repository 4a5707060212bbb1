#include "ViewModels/Drawing/AnimationTimeline.h"

#include <algorithm>
#include <utility>

#include "Models/History/UnixTime.h"

namespace pelmox {

// One stretch of running. Scheduled frames hold it weakly, so a stopped run, or one whose
// timeline is gone, ignores them.
struct AnimationTimeline::Run {
    std::shared_ptr<Clock> clock;
    Duration interval;
    Schedule scheduleFrame;
    std::function<void()> frame;
    std::shared_ptr<std::uint64_t> frames;
    MonotonicTime deadline;

    static void schedule(const std::shared_ptr<Run>& run) {
        std::weak_ptr<Run> weak = run;
        run->scheduleFrame(run->deadline, weak, [weak] {
            if (auto alive = weak.lock()) alive->fire(alive);
        });
    }

    void fire(const std::shared_ptr<Run>& self) {
        ++*frames;
        deadline = nextGridDeadline(deadline, interval, clock->monotonicNow());
        schedule(self);
        frame();  // last: it may end this run
    }
};

AnimationTimeline::AnimationTimeline(std::shared_ptr<Clock> clock, Duration interval, Schedule schedule,
                                     std::function<void()> frame)
    : clock_(std::move(clock)),
      interval_(std::max(interval, Duration(1))),
      schedule_(std::move(schedule)),
      frames_(std::make_shared<std::uint64_t>(0)),
      frame_(std::move(frame)) {}

AnimationTimeline::AnimationTimeline(std::shared_ptr<Clock> clock, Duration interval, Post post,
                                     std::function<void()> frame)
    : AnimationTimeline(clock, interval, throughClock(clock, std::move(post)), std::move(frame)) {}

AnimationTimeline::Schedule AnimationTimeline::throughClock(std::shared_ptr<Clock> clock, Post post) {
    // Only copies cross to the clock's thread; the run itself is touched on the owner's. A
    // deadline left behind by a run that ended posts nothing: it may fall due while the program
    // quits, when there is no GUI thread to post to.
    return [clock = std::move(clock), post = std::move(post)](MonotonicTime deadline, std::weak_ptr<void> owner,
                                                              std::function<void()> work) {
        clock->callAt(deadline, [owner = std::move(owner), post, work = std::move(work)] {
            if (owner.expired()) return;
            post(work);
        });
    };
}

AnimationTimeline::~AnimationTimeline() { stop(); }

Duration AnimationTimeline::displayRate() {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / 60));
}

void AnimationTimeline::setConditions(const Conditions& conditions) {
    conditions_ = conditions;
    if (conditions_.animates()) {
        start();
    } else {
        stop();
    }
}

bool AnimationTimeline::isRunning() const { return run_ != nullptr; }

double AnimationTimeline::time() const { return referenceDateSeconds(clock_->now()); }

std::uint64_t AnimationTimeline::frameCount() const { return *frames_; }

void AnimationTimeline::start() {
    if (run_) return;
    run_ = std::make_shared<Run>(
        Run{clock_, interval_, schedule_, frame_, frames_, clock_->monotonicNow() + interval_});
    Run::schedule(run_);
}

void AnimationTimeline::stop() { run_.reset(); }

}  // namespace pelmox
