#include "Platform/Simulated/SimulatedMac.h"

#include <algorithm>
#include <utility>

#include "Platform/Values/NumericConversion.h"

// The simulated Mac's observers and the watch that serves them: when it looks at the files,
// plans its next look by the battery's next visible change, and announces what moved.
namespace pelmox {

Subscription SimulatedMac::observePowerSourceChanges(std::function<void()> onChange) {
    auto subscription = powerSourcesChanged_.connect([onChange = std::move(onChange)] { onChange(); });
    const auto present = current();
    {
        std::lock_guard guard(mutex_);
        if (!lastSituation_) lastSituation_ = situationOf(present->machine, present->battery);
    }
    startWatch();
    wakeWatch();  // a watch already asleep did not plan for the battery's changes
    return subscription;
}

Subscription SimulatedMac::observeMachineChanges(std::function<void()> onChange) {
    auto subscription = machineChanged_.connect([onChange = std::move(onChange)] { onChange(); });
    {
        std::lock_guard guard(mutex_);
        // Changes before the first observer are its starting point, not news.
        if (machineChanged_.connectionCount() == 1) announcedGeneration_ = machineGeneration_;
    }
    startWatch();
    return subscription;
}

SimulatedMac::PowerSourceSituation SimulatedMac::situationOf(const SimulatedMachine& machine,
                                                             const SimulatedBatteryReading& r) {
    return {machine.battery.installed, r.externalConnected, r.isCharging, r.fullyCharged,
            clampedRoundedInteger<std::int64_t>(r.percent)};
}

void SimulatedMac::startWatch() {
    {
        std::lock_guard guard(mutex_);
        if (std::exchange(watching_, true)) return;
    }
    std::weak_ptr<SimulatedMac> weak = weak_from_this();
    auto watch = startSimulatedWatch(clock_, watchMode_, *filesWatch_, [weak]() -> std::optional<Duration> {
        auto self = weak.lock();
        return self ? self->watchTick() : std::nullopt;
    });
    if (!watch) return;  // everySecond: the clock holds it
    std::lock_guard guard(mutex_);
    // The one it replaces has ended; it goes once the lock is let go.
    std::swap(watch_, watch);
}

void SimulatedMac::wakeWatch() {
    std::shared_ptr<WakeableRepetition> watch;
    {
        std::lock_guard guard(mutex_);
        watch = watch_;
    }
    if (watch) watch->wake();
}

// On the clock's timer thread: memory and the directory watch only (neither blocks). The look at
// the files goes to the file queue, and only when the watch saw them change or cannot watch, a
// write-back is due, or charge control comes from elsewhere.
std::optional<Duration> SimulatedMac::watchTick() {
    const std::uint64_t fileChanges = filesWatch_->changes();
    bool machineChanged = false;
    {
        // Checked under the lock the observe calls take after connecting, so a new observer
        // either sees the watch running or starts it again.
        std::lock_guard guard(mutex_);
        if (powerSourcesChanged_.connectionCount() == 0) lastSituation_.reset();
        if (powerSourcesChanged_.connectionCount() == 0 && machineChanged_.connectionCount() == 0) {
            watching_ = false;
            return std::nullopt;
        }
        const bool filesChanged = std::exchange(watchedFileChanges_, fileChanges) != fileChanges;
        const bool writeBackDue = !readOnly_ && !fileBroken_ && persistDueLocked(clock_->now());
        if (filesChanged || !fileSettled_ || !controlFromWatchedFiles_ || writeBackDue) queueFileWorkLocked();
        machineChanged = std::exchange(announcedGeneration_, machineGeneration_) != machineGeneration_;
    }
    if (machineChanged) machineChanged_.emit();
    announceSituationIfChanged(std::nullopt);
    if (watchMode_ == SimulatedWatchMode::everySecond) return watchInterval;
    std::lock_guard guard(mutex_);
    plannedWith_ = control_;
    return nextLookLocked(clock_->now());
}

// The folders' changes wake the watch; besides them it looks at the next write-back and at the
// battery's next visible change: a little before it while it is far (the estimate is within a
// few percent, running slightly late while the current grows on battery power), then when it is
// due once it is near, where a few percent are a fraction of a second. It looks at least once a
// minute while current flows (the battery follows the wall clock, which may jump), and never
// sooner than a second after the last look. Whatever the watch cannot hear of (a file not yet
// taken in as it stands, a charge control from elsewhere, a blind watch) is looked at every
// second.
Duration SimulatedMac::nextLookLocked(WallTime now) const {
    if (!fileSettled_ || !controlFromWatchedFiles_ || !filesWatch_->watching()) return watchInterval;
    constexpr double earlier = 0.9;
    constexpr double nearSeconds = 15;
    constexpr double dueMargin = 0.1;  // s past the estimate, so the change has happened
    Duration next = WakeableRepetition::untilWoken;
    if (!readOnly_ && !fileBroken_) {
        next = std::chrono::duration_cast<Duration>(lastPersisted_ + persistInterval - now);
    }
    if (lastSituation_) {
        if (const auto seconds = SimulatedBatteryModel::secondsUntilVisibleChange(machine_, control_)) {
            const double look = *seconds <= nearSeconds ? *seconds + dueMargin : *seconds * earlier;
            next = std::min(next, durationFromSeconds(look).value_or(next));
            next = std::min<Duration>(next, maxLookInterval);
        }
    }
    return next == WakeableRepetition::untilWoken ? next : std::max<Duration>(next, watchInterval);
}

// Brings the battery to the present (with the charge control last asked for when `control` is
// absent) and tells the power-source observers when the situation moved.
void SimulatedMac::announceSituationIfChanged(const std::optional<SimulatedChargeControl>& control) {
    bool changed = false;
    {
        std::lock_guard guard(mutex_);
        if (!lastSituation_) return;
        advanceLocked(control.value_or(control_));
        const auto situation = situationOf(machine_, SimulatedBatteryModel::reading(machine_, control_));
        changed = situation != *lastSituation_;
        lastSituation_ = situation;
    }
    if (changed) powerSourcesChanged_.emit();
}

}  // namespace pelmox
