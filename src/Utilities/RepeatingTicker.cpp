#include "Utilities/RepeatingTicker.h"

#include <algorithm>
#include <utility>

#include "Platform/Concurrency/TimerSource.h"

namespace pelmox {

// One start() to its stop(). Ticks already posted to the main queue keep the run alive but call
// `tick` only while it is current; `current` is read and written on the main thread only.
struct RepeatingTicker::Run {
    std::function<void()> tick;
    Duration interval{};
    bool current = true;
    // For timing on the main thread: held by the run, not by the waiting ticks, so a tick the
    // clock or the queue holds does not hold them in turn.
    std::shared_ptr<Clock> clock;
    std::weak_ptr<MainQueue> queue;
};

RepeatingTicker::RepeatingTicker(std::shared_ptr<MainQueue> mainQueue,
                                 std::shared_ptr<Clock> clock)
    : mainQueue_(std::move(mainQueue)), clock_(clock ? std::move(clock) : Clock::system()) {}

RepeatingTicker::~RepeatingTicker() { stop(); }

void RepeatingTicker::start(Duration interval, std::function<void()> tick) {
    stop();
    auto run = std::make_shared<Run>();
    run->tick = std::move(tick);
    run->interval = interval;
    if (mainQueue_->waitsForDeadlinesOf(clock_)) {
        startOnMainThread(run);
    } else {
        startOnTimerQueue(run);
    }
    run_ = std::move(run);
}

void RepeatingTicker::startOnMainThread(const std::shared_ptr<Run>& run) {
    run->clock = clock_;
    run->queue = mainQueue_;
    tickOnMainAt(run, *mainQueue_, clock_->monotonicNow() + std::max(run->interval, Duration::zero()));
}

void RepeatingTicker::startOnTimerQueue(const std::shared_ptr<Run>& run) {
    if (!timerQueue_) timerQueue_ = std::make_unique<SerialQueue>("com.pelmox.ticker", clock_);
    auto timer = std::make_unique<TimerSource>(*timerQueue_, clock_);
    timer->schedule(run->interval, run->interval, [run, mainQueue = mainQueue_] {
        mainQueue->post([run] {
            if (run->current && run->tick) run->tick();
        });
    });
    timer->resume();
    timer_ = std::move(timer);
}

void RepeatingTicker::stop() {
    if (timer_) timer_->cancel();
    timer_.reset();
    if (run_) run_->current = false;
    run_.reset();
}

// The main thread's own timing: the next deadline is set when a tick runs, on the grid of the
// first, skipping what a busy main thread missed.
void RepeatingTicker::tickOnMainAt(std::weak_ptr<Run> weak, MainQueue& queue, MonotonicTime deadline) {
    queue.postAt(deadline, [weak, deadline] {
        const auto run = weak.lock();
        if (!run || !run->current) return;
        if (const auto queue = run->queue.lock(); queue && run->interval > Duration::zero()) {
            tickOnMainAt(weak, *queue, nextGridDeadline(deadline, run->interval, run->clock->monotonicNow()));
        }
        if (run->tick) run->tick();
    });
}

}  // namespace pelmox
