/*
 * Runs a callback at intervals from a detached coroutine, which holds its own shares of the clock,
 * the queue and a stop flag and so can outlive the object that started it.
 */
#include "Services/HelperClient/RepeatingMainTask.h"

#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Concurrency/Task.h"

namespace pelmox {
namespace {

Task<void> repeatEvery(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue, Duration interval,
                       std::shared_ptr<bool> stopped, std::function<void()> tick) {
    for (;;) {
        MainThreadSleep pause(clock, queue, interval);
        co_await pause;
        if (*stopped) co_return;
        tick();
    }
}

}  // namespace

RepeatingMainTask::RepeatingMainTask(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue)
    : clock_(std::move(clock)), queue_(std::move(queue)) {}

void RepeatingMainTask::start(double intervalSeconds, std::function<void()> tick) {
    stop();
    // Each start gets a new flag. The previous coroutine may still be asleep holding the old one,
    // and resetting that to false would let it tick beside the new one.
    stopped_ = std::make_shared<bool>(false);
    const Duration interval = durationFromSeconds(intervalSeconds).value_or(Duration::zero());
    startDetached(repeatEvery(clock_, queue_, interval, stopped_, std::move(tick)));
}

void RepeatingMainTask::stop() {
    if (stopped_) *stopped_ = true;
    stopped_.reset();
}

}  // namespace pelmox
