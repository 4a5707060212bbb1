/*
 * Runs the life of the monitor: building it, changing its settings under a lock, starting,
 * stopping and waking it, and moving work onto the serial poll queue. Ticks reach poll() from a
 * repeating timer, from power-source changes, from pollSoon() and from the retry after a wake. The
 * settings, the timer and the start generation sit behind stateLock_, while histories, averages
 * and sessions are changed in blocks on the poll queue. start(), stop() and resumeAfterWake() each
 * raise the generation, and restartTimer() drops a request that carries an older one, so a late
 * block cannot revive a stopped timer.
 */
#include "Power/PowerMonitor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <future>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/TimerSource.h"
#include "Platform/Concurrency/WorkItem.h"
#include "Platform/Hardware/PowerSources.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/Readers/ThermalMonitor.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"

namespace pelmox {
namespace {

Duration seconds(double value) {
    // A value without a Duration becomes zero. Callers pass the clamped polling interval or a
    // constant of the class.
    return durationFromSeconds(value).value_or(Duration::zero());
}

}  // namespace

std::shared_ptr<PowerMonitor> PowerMonitor::create(
    std::shared_ptr<PowerDataProvider> provider,
    std::shared_ptr<PowerDataProvider> fallbackProvider, std::shared_ptr<PelmoxDatabase> database,
    Environment environment) {
    auto monitor =
        std::make_shared<PowerMonitor>(Passkey{}, std::move(provider), std::move(fallbackProvider),
                                       std::move(database), std::move(environment));
    // Must follow make_shared: weak_from_this() is empty inside the constructor, so a change
    // callback set up there would never find the monitor.
    monitor->registerForPowerSourceChanges();
    return monitor;
}

// Members are initialised in the order the class declares them, not the order written here. clock_
// and database_ are declared before pollQueue_, lastWakeTime_, components_ and recorder_, which
// use them, and that order has to stay.
PowerMonitor::PowerMonitor(Passkey, std::shared_ptr<PowerDataProvider> provider,
                           std::shared_ptr<PowerDataProvider> fallbackProvider,
                           std::shared_ptr<PelmoxDatabase> database, Environment environment)
    : provider_(std::move(provider)),
      clock_(environment.clock ? environment.clock : Clock::system()),
      mainQueue_(std::move(environment.mainQueue)),
      powerSources_(std::move(environment.powerSources)),
      connectionTypes_(std::move(environment.connectionTypes)),
      holdReading_(std::move(environment.holdReading)),
      database_(std::move(database)),
      pollQueue_("com.pelmox.poll", clock_),
      fallback_(std::move(fallbackProvider)),
      lastWakeTime_(clock_->now()),
      // The readers, in the order the monitor has always made them: components and rails here,
      // the thermal monitor and the device services below.
      components_(environment.energyCounters, clock_, environment.osMajorVersion,
                  std::move(environment.sampleSleep), std::move(environment.smc)),
      recorder_(*database_, clock_,
                environment.notifications ? *environment.notifications : NotificationCenter::shared(), environment.defaults,
                [this](SessionRecorder::WriteAnswer answer) { return answerOnPoll(std::move(answer)); }) {
    assert(mainQueue_ && connectionTypes_ && database_);
    if (environment.thermalSource) {
        thermalMonitor_ = ThermalMonitor::create(std::move(environment.thermalSource), mainQueue_);
    }
    if (environment.registry) {
        usbDeviceService_ = std::make_unique<USBDeviceService>(environment.registry, clock_);
        wirelessHIDService_ = std::make_unique<WirelessHIDService>(environment.registry, clock_);
    }
}

PowerMonitor::~PowerMonitor() {
    // No strong reference is left, so no tick runs now and queued blocks will find the monitor
    // gone: nothing here waits for the poll queue.
    std::unique_ptr<TimerSource> timer;
    {
        std::lock_guard lock(stateLock_);
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
    if (wakeReanchorRetryWork_) wakeReanchorRetryWork_->cancel();
    powerSourceSubscription_.reset();
}

// --- Knobs

std::shared_ptr<PowerDataProvider> PowerMonitor::provider() const {
    std::lock_guard lock(stateLock_);
    // The copy shares ownership, so a tick that began with this provider keeps it alive even if
    // setProvider() replaces it meanwhile.
    return provider_;
}

void PowerMonitor::setProvider(std::shared_ptr<PowerDataProvider> provider) {
    std::lock_guard lock(stateLock_);
    provider_ = std::move(provider);
}

bool PowerMonitor::popoverOpen() const {
    std::lock_guard lock(stateLock_);
    return popoverOpen_;
}

void PowerMonitor::setPopoverOpen(bool open) {
    std::lock_guard lock(stateLock_);
    popoverOpen_ = open;
}

bool PowerMonitor::skipDatabaseRecording() const {
    std::lock_guard lock(stateLock_);
    return skipDatabaseRecording_;
}

void PowerMonitor::setSkipDatabaseRecording(bool skip) {
    std::lock_guard lock(stateLock_);
    skipDatabaseRecording_ = skip;
}

double PowerMonitor::pollingInterval() const {
    std::lock_guard lock(stateLock_);
    return pollingInterval_;
}

// 0.1 gives 0.5, 7200 gives 3600, and NaN or infinity gives 30. The finite check comes first
// because NaN fails both comparisons in std::clamp and would come out unchanged.
double PowerMonitor::clampedPollingInterval(double seconds) {
    // A zero, negative or NaN interval would make the timer spin.
    if (!std::isfinite(seconds)) return defaultPollingInterval;
    return std::clamp(seconds, minimumPollingInterval, maximumPollingInterval);
}

void PowerMonitor::setPollingInterval(double seconds) {
    // The clamped value is what gets compared below, so asking for 0.1 while 0.5 is stored
    // restarts nothing.
    const double interval = clampedPollingInterval(seconds);
    double previous;
    std::optional<std::uint64_t> runningGeneration;
    {
        std::lock_guard lock(stateLock_);
        previous = pollingInterval_;
        pollingInterval_ = interval;
        // Read under the same lock as the new interval. If stop() or another start comes before
        // restartTimer() runs, the number no longer matches and the restart is dropped; a later
        // start reads the new interval itself.
        if (!stopped_) runningGeneration = startGeneration_;
    }
    // A stopped monitor (asleep, or waking before its resume) keeps the interval for its next
    // start: restarting the timer would sample inside the sleep.
    if (previous == interval) return;
    log_.debug("polling every {} s", interval);
    if (runningGeneration) restartTimer(runningGeneration);
}

bool PowerMonitor::componentCardVisible() const {
    std::lock_guard lock(stateLock_);
    return componentCardVisible_;
}

void PowerMonitor::setComponentCardVisible(bool visible) {
    std::lock_guard lock(stateLock_);
    componentCardVisible_ = visible;
}

bool PowerMonitor::forceDischargeActive() const {
    std::lock_guard lock(stateLock_);
    return forceDischargeActive_;
}

void PowerMonitor::setForceDischargeActive(bool active) {
    std::lock_guard lock(stateLock_);
    forceDischargeActive_ = active;
}

void PowerMonitor::setOnStateUpdate(StateUpdate callback) {
    // Needs no lock, because deliver() reads the callback inside a block on the main queue.
    onStateUpdate_ = std::move(callback);
}

// --- Lifecycle

void PowerMonitor::start() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(stateLock_);
        generation = ++startGeneration_;
        stopped_ = false;
    }
    // Taken before queueing, so time spent behind earlier blocks on the poll queue counts as delay
    // too, not just the seeding.
    const MonotonicTime requested = clock_->monotonicNow();
    // Queued before the timer is replaced, so every tick of the new timer runs after it.
    queueOnPoll([generation, requested](PowerMonitor& self) {
        self.recorder_.sessions().storeLeftOverSession();
        self.seedOnceOnPollQueue();
        // When seeding took time, the timer starts over from now: the first tick runs at once
        // and the next one a whole interval after it, not an interval after start().
        if (self.clock_->monotonicNow() > requested) self.restartTimer(generation);
    });
    restartTimer(generation);
}

void PowerMonitor::stop() {
    std::unique_ptr<TimerSource> timer;
    {
        std::lock_guard lock(stateLock_);
        // Invalidates restarts still waiting on the poll queue: if start() took generation 1, this
        // makes it 2, and the queued restartTimer(1) returns without a timer.
        ++startGeneration_;
        stopped_ = true;
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();  // never waits for a running tick
    runOnPollAndWait([](PowerMonitor& self) {
        self.cancelWakeReanchor();
        self.wakeReanchorDeadline_.reset();
    });
}

void PowerMonitor::resumeAfterWake() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(stateLock_);
        generation = ++startGeneration_;
        stopped_ = false;
    }
    // The timer restarts last, inside the block, so its first tick already finds the averages
    // reset and the new deadline set. An older retry is cancelled so that it cannot tick on the
    // previous wake's schedule.
    queueOnPoll([generation](PowerMonitor& self) {
        const WallTime now = self.clock_->now();
        self.resetSmoothingOnPollQueue(now);
        self.cancelWakeReanchor();
        self.wakeReanchorDeadline_ = now + seconds(wakeReanchorWindow);
        self.restartTimer(generation);
    });
}

void PowerMonitor::resetSmoothing() {
    queueOnPoll([](PowerMonitor& self) { self.resetSmoothingOnPollQueue(self.clock_->now()); });
}

void PowerMonitor::clearInMemoryHistories() {
    queueOnPoll([](PowerMonitor& self) { self.clearHistoriesOnPollQueue(); });
}

void PowerMonitor::reseedHistoryFromDatabase() {
    // Works whether or not the first seeding has happened and leaves historySeeded_ as it is.
    queueOnPoll([](PowerMonitor& self) { self.histories_.seed(*self.database_, self.clock_->now()); });
}

void PowerMonitor::pollSoon() {
    {
        std::lock_guard lock(stateLock_);
        // Checked only at the call: a tick queued just before stop() still runs, since poll() does
        // not look at stopped_.
        if (stopped_) return;
    }
    queueOnPoll([](PowerMonitor& self) { self.poll(); });
}

void PowerMonitor::storeOpenSession() {
    const double interval = pollingInterval();
    runOnPollAndWait(
        [interval](PowerMonitor& self) { self.recorder_.sessions().storeOpenSession(interval); });
}

void PowerMonitor::queueOnPoll(std::function<void(PowerMonitor&)> work) {
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    pollQueue_.async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// After a timeout the block stays queued and may run once the caller has returned, so `work` must
// capture by value, never by reference to the caller's locals.
void PowerMonitor::runOnPollAndWait(std::function<void(PowerMonitor&)> work) {
    // Waiting here from the poll queue would block the very queue that has to run the block.
    if (pollQueue_.isCurrent()) {
        work(*this);
        return;
    }
    // Shared between caller and block, so a block that finishes after the timeout still has a
    // promise to set.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    pollQueue_.async([weak, done, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
        // Set even when the monitor is gone, so the caller does not sit out the full wait for
        // nothing.
        done->set_value();
    });
    // A tick stuck in a provider must not hang the caller (the main thread) for good.
    finished.wait_for(stopWait);
}

// The returned function may be called from another thread: it only queues, and `answer` itself
// runs on the poll queue. Holding the monitor weakly means a pending write does not prolong its
// life.
SessionRecorder::WriteAnswer PowerMonitor::answerOnPoll(SessionRecorder::WriteAnswer answer) {
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    return [weak, answer = std::move(answer)](HistoryWriteResult result) {
        // The parts live as long as the monitor, which the queued block holds while it runs.
        if (const auto self = weak.lock()) self->queueOnPoll([answer, result](PowerMonitor&) { answer(result); });
    };
}

void PowerMonitor::restartTimer(std::optional<std::uint64_t> forStart) {
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    // Held across the check and the swap, so no stop() can slip in between and leave a running
    // timer behind. The interval is read from the field because pollingInterval() would lock the
    // same non-recursive mutex again.
    std::lock_guard lock(stateLock_);
    if (forStart && *forStart != startGeneration_) return;
    if (timer_) timer_->cancel();
    auto timer = std::make_unique<TimerSource>(pollQueue_, clock_);
    // A zero delay makes the first tick due at once. The weak capture avoids a cycle, since the
    // monitor owns the timer that owns this handler.
    timer->schedule(Duration::zero(), seconds(pollingInterval_), [weak] {
        if (auto self = weak.lock()) self->poll();
    });
    timer->resume();
    timer_ = std::move(timer);
}

void PowerMonitor::registerForPowerSourceChanges() {
    if (!powerSources_) return;  // the timer alone then
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    powerSourceSubscription_ = powerSources_->observeChanges([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Held strongly until the tick has run.
        self->pollQueue_.async([self] { self->poll(); });
    });
}

void PowerMonitor::resetSmoothingOnPollQueue(WallTime at) {
    resetAverages();
    // Also moves the instant from which poll() measures the time since wake for the power phase,
    // so resetSmoothing() starts that count over as well.
    lastWakeTime_ = at;
    components_.forgetComponentPower();
}

// Watts and minutes are reset together, so both start again from the same reading.
void PowerMonitor::resetAverages() {
    wattageEMA_.reset();
    timeRemaining_.reset();
}

void PowerMonitor::seedOnceOnPollQueue() {
    // A start() after a stop() finds the flag set and keeps the histories already in memory.
    if (historySeeded_) return;
    historySeeded_ = true;
    histories_.seed(*database_, clock_->now());
    // The temporary shared_ptr lives until the end of the full expression, so the raw pointer
    // stays valid throughout the call.
    components_.seedBaseline(provider().get());
}

void PowerMonitor::clearHistoriesOnPollQueue() {
    histories_.clear();
    // The next reading then counts as the first, with no earlier situation to compare against.
    lastSituation_.reset();
    components_.forgetComponentPower();
    // The open session is dropped without being stored.
    recorder_.sessions().dropOpenSession();
    resetAverages();
}

void PowerMonitor::cancelWakeReanchor() {
    if (wakeReanchorRetryWork_) wakeReanchorRetryWork_->cancel();
    // A pointer left here would count as a pending retry and make scheduleWakeReanchorRetry()
    // return early from then on.
    wakeReanchorRetryWork_.reset();
}

void PowerMonitor::scheduleWakeReanchorRetry() {
    // At most one retry is pending, however many ticks are deferred before it fires.
    if (wakeReanchorRetryWork_) return;
    std::weak_ptr<PowerMonitor> weak = weak_from_this();
    wakeReanchorRetryWork_ = pollQueue_.asyncAfter(seconds(wakeRetryDelay), [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the tick, because poll() may need to schedule the next retry; with the
        // old item still here the chain would end after one attempt.
        self->wakeReanchorRetryWork_.reset();
        self->poll();
    });
}

}  // namespace pelmox
