/*
 * Carries a timer tick through to stored records: tick() queues sampleNow() on the sampling queue,
 * which calls the subclass's read(), feeds the integrator and, once a minute has passed, calls
 * flush(), which hands the records to the subclass's store(). Two locks split the state: one
 * guards the timer, the other the integrator, the store and the last flush time. They are never
 * held together, so no lock order has to be kept between them.
 */
#include "Services/Attribution/EnergyTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

// The clock member is declared ahead of the timer queue and the last flush time, which are both
// initialised from it; that declaration order has to stay.
EnergyTracker::EnergyTracker(Environment environment, std::optional<std::string> fullCoverageName,
                             std::string category)
    : queue_(std::move(environment.queue)),
      clock_(environment.clock ? std::move(environment.clock) : Clock::system()),
      log_("com.pelmox.app", category),
      timerQueue_(environment.timerQueue
                      ? std::move(environment.timerQueue)
                      : std::make_shared<SerialQueue>("com.pelmox.energy.timer", clock_)),
      integrator_(std::move(fullCoverageName)),
      lastFlush_(clock_->now()) {}

void EnergyTracker::start(double intervalSeconds,
                          const std::shared_ptr<PelmoxDatabase>& database) {
    {
        std::lock_guard lock(bufferMutex_);
        database_ = database;
    }
    const auto interval = durationFromSeconds(intervalSeconds);
    if (!interval || *interval <= Duration::zero()) {
        log_.warning("sampling interval {} refused", intervalSeconds);
        return;
    }
    std::lock_guard lock(timerMutex_);
    // Keeping the timer keeps its phase, so repeated calls with the same interval do not push the
    // next sample back. The store has been replaced above even then.
    if (timer_ && !timer_->isCancelled() && timerInterval_ == *interval) return;
    timer_ = std::make_unique<TimerSource>(timerQueue_, clock_);
    timerInterval_ = *interval;
    timer_->schedule(*interval, *interval, weakly(&EnergyTracker::tick), sampleLeeway(*interval));
    timer_->resume();
}

// A fifth of the interval, at most a second: enough to join a wake-up the clock makes for its
// once-a-second work, while the samples keep their cadence (the integration uses the real times).
Duration EnergyTracker::sampleLeeway(Duration interval) {
    // A 2 s interval gives 0.4 s; from 5 s upwards the result stays at 1 s.
    return std::min<Duration>(interval / 5, std::chrono::seconds(1));
}

void EnergyTracker::stop() {
    std::lock_guard lock(timerMutex_);
    timer_.reset();
}

void EnergyTracker::updateInterval(double intervalSeconds) {
    std::shared_ptr<PelmoxDatabase> database;
    {
        std::lock_guard lock(bufferMutex_);
        // start() overwrites the remembered store with its argument, so the current one is fetched
        // first and passed back in.
        database = database_.lock();
    }
    // Without this, start() would keep a running timer whose interval is unchanged.
    stop();
    start(intervalSeconds, database);
}

bool EnergyTracker::isRunning() const {
    std::lock_guard lock(timerMutex_);
    return timer_ && !timer_->isCancelled();
}

void EnergyTracker::sample() { queue_->async(weakly(&EnergyTracker::sampleNow)); }

std::function<void()> EnergyTracker::weakly(void (EnergyTracker::*member)()) {
    // Holding only a weak pointer, a queued call does not keep the tracker alive and does nothing
    // once it is gone; while the member runs, the locked pointer keeps the tracker in existence.
    return [weak = weak_from_this(), member] {
        if (const auto self = weak.lock()) (self.get()->*member)();
    };
}

void EnergyTracker::tick() {
    if (sampleQueued_.exchange(true)) return;
    queue_->async(weakly(&EnergyTracker::sampleNow));
}

void EnergyTracker::sampleNow() {
    // A tick from now on queues the next sample.
    sampleQueued_ = false;
    Reading reading = read();
    // Taken after read() returns, so a slow reading is stamped with the time it ended.
    const WallTime now = clock_->now();
    bool flushDue = false;
    {
        std::lock_guard lock(bufferMutex_);
        integrator_.add(std::move(reading.batch), reading.coverage, now);
        flushDue = now - lastFlush_ >= kFlushInterval;
    }
    // flush() takes the buffer lock itself, and that mutex is not recursive, so the call has to
    // come after the scope above.
    if (flushDue) flush();
}

void EnergyTracker::flush() {
    EnergyAccumulators totals;
    std::shared_ptr<PelmoxDatabase> database;
    {
        std::lock_guard lock(bufferMutex_);
        // Taking the totals and resetting the flush time under one lock means two concurrent
        // flushes cannot write the same totals twice.
        totals = integrator_.takeAccumulators();
        lastFlush_ = clock_->now();
        database = database_.lock();
    }
    if (totals.empty() || !database) return;
    store(*database, EnergyIntegrator::records(totals, clock_->now()));
}

EnergySeries EnergyTracker::recentHistory() const {
    std::lock_guard lock(bufferMutex_);
    return integrator_.recentSeries();
}

double EnergyTracker::coverage(double attributedWatts, std::optional<double> packageWatts) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // figures. Otherwise 3 W of 4 W gives 0.75, and 5 W of 4 W is capped at 1.
    if (!packageWatts || !(*packageWatts > 0)) return 0;
    return std::clamp(attributedWatts / *packageWatts, 0.0, 1.0);
}

}  // namespace pelmox
