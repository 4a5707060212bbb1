#include "Utilities/RepeatingTicker.h"

#include <utility>

#include "Platform/Concurrency/TimerSource.h"

namespace pelmox {

// One start() to its stop(). Ticks already posted to the main queue keep the run alive but call
// `tick` only while it is current; `current` is read and written on the main thread only.
struct RepeatingTicker::Run {
    std::function<void()> tick;
    bool current = true;
};

RepeatingTicker::RepeatingTicker(std::shared_ptr<MainQueue> mainQueue,
                                 std::shared_ptr<Clock> clock)
    : mainQueue_(std::move(mainQueue)),
      clock_(clock ? std::move(clock) : Clock::system()),
      timerQueue_("com.pelmox.ticker", clock_) {}

RepeatingTicker::~RepeatingTicker() { stop(); }

void RepeatingTicker::start(Duration interval, std::function<void()> tick) {
    stop();
    auto run = std::make_shared<Run>();
    run->tick = std::move(tick);
    auto timer = std::make_unique<TimerSource>(timerQueue_, clock_);
    timer->schedule(interval, interval, [run, mainQueue = mainQueue_] {
        mainQueue->post([run] {
            if (run->current && run->tick) run->tick();
        });
    });
    timer->resume();
    timer_ = std::move(timer);
    run_ = std::move(run);
}

void RepeatingTicker::stop() {
    if (timer_) timer_->cancel();
    timer_.reset();
    if (run_) run_->current = false;
    run_.reset();
}

}  // namespace pelmox
