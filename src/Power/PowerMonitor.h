#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Models/Power/PowerSnapshot.h"
#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Hardware/EnergyCounters.h"
#include "Platform/Logging/Logger.h"
#include "Power/ComponentSampler.h"
#include "Power/ExponentialMovingAverage.h"
#include "Power/InMemoryHistories.h"
#include "Power/PowerDataProvider.h"
#include "Power/PowerRecorder.h"
#include "Power/ProviderFallback.h"
#include "Power/TimeRemainingEstimator.h"

namespace pelmox {

class ConnectionTypeService;
class MainQueue;
class PelmoxDatabase;
class PowerSources;
class Registry;
class SmcConnection;
class ThermalMonitor;
class ThermalSource;
class TimerSource;
class USBDeviceService;
class UserDefaults;
class WirelessHIDService;
class WorkItem;

// The heart of the readings: polls the current data provider on its own serial queue
// ("com.pelmox.poll") with a repeating timer, smooths the battery power, re-anchors after a
// wake and hands one PowerState with its HistorySnapshot to the owner on the main queue after
// every accepted reading. The rest of a tick is done by parts it owns: ProviderFallback (the
// power-sources provider when the primary keeps failing), ComponentSampler (per-component power
// and rails on a slower cadence), InMemoryHistories (five hours of chart series),
// TimeRemainingEstimator (both time-remaining figures) and PowerRecorder (sessions, samples,
// capacity rows and battery epochs in the history store).
//
// Threads: the owner calls the knobs and the lifecycle operations from the main thread; every
// tick, every part and every field other than the knobs and the timer belongs to the poll
// queue; the knobs are guarded by one lock that is never held while a provider, the store or
// the owner is called. Blocks queued by the monitor hold it weakly, so a released monitor does
// nothing more.
//
// Owned through shared_ptr (create()); created once and kept for the life of the process.
class PowerMonitor : public std::enable_shared_from_this<PowerMonitor> {
    struct Passkey {};

  public:
    // The in-memory chart series, oldest first, delivered with every state.
    using HistorySnapshot = InMemoryHistories::Snapshot;

    // Handed over: the owner may keep them without a copy.
    using StateUpdate = std::function<void(PowerState&&, HistorySnapshot&&)>;

    // The platform the monitor reads besides its providers; it builds its readers from these.
    struct Environment {
        std::shared_ptr<Clock> clock;                 // null: the system clock
        std::shared_ptr<MainQueue> mainQueue;         // required: where states are delivered
        NotificationCenter* notifications = nullptr;  // null: NotificationCenter::shared()
        std::shared_ptr<PowerSources> powerSources;   // change notifications; null: timer only
        std::shared_ptr<ConnectionTypeService> connectionTypes;  // required: diagnostics
        EnergyCountersLoader energyCounters;                     // null: no component sampler
        int osMajorVersion = 0;
        std::function<void(Duration)> sampleSleep;     // the sampler's wait; null: a real sleep
        std::shared_ptr<SmcConnection> smc;            // null: no rail reader
        std::shared_ptr<ThermalSource> thermalSource;  // null: the thermal state stays nominal
        std::shared_ptr<const Registry> registry;      // null: no device services
        // Holds one reading of the machine for a whole tick (a token let go when the tick ends),
        // so every reader of the tick sees the same moment; null: each reader reads afresh.
        std::function<std::shared_ptr<void>()> holdReading;
        // Where the open session is checkpointed, so that a run that does not stop cleanly
        // leaves it for the next start to store; null: not checkpointed.
        UserDefaults* defaults = nullptr;
    };

    static constexpr double hiddenComponentSampleInterval = 20;  // s
    static constexpr double visibleComponentSampleInterval = 5;  // s
    static constexpr double wakeReanchorWindow = 5;  // s
    static constexpr double wakeRetryDelay = 1;      // s
    static constexpr double deferralThresholdW = 0.5;
    static constexpr double defaultPollingInterval = 30;    // s
    static constexpr double minimumPollingInterval = 0.5;   // s
    static constexpr double maximumPollingInterval = 3600;  // s
    static constexpr auto stopWait = std::chrono::seconds(2);

    // Builds the monitor and registers for power-source changes (so a change polls even while
    // the monitor is stopped). Does not start the timer. `database` must not be null.
    static std::shared_ptr<PowerMonitor> create(std::shared_ptr<PowerDataProvider> provider,
                                                std::shared_ptr<PowerDataProvider> fallbackProvider,
                                                std::shared_ptr<PelmoxDatabase> database,
                                                Environment environment);

    PowerMonitor(Passkey, std::shared_ptr<PowerDataProvider> provider,
                 std::shared_ptr<PowerDataProvider> fallbackProvider,
                 std::shared_ptr<PelmoxDatabase> database, Environment environment);
    // Cancels the timer and the pending retry and ends the power-source registration without
    // waiting for the poll queue.
    ~PowerMonitor();
    PowerMonitor(const PowerMonitor&) = delete;
    PowerMonitor& operator=(const PowerMonitor&) = delete;

    // --- Knobs: thread-safe; a tick reads each once, so a change applies from the next tick.
    std::shared_ptr<PowerDataProvider> provider() const;
    void setProvider(std::shared_ptr<PowerDataProvider> provider);
    bool popoverOpen() const;  // a full history snapshot is wanted
    void setPopoverOpen(bool open);
    bool skipDatabaseRecording() const;  // no history-store writes (the sandbox)
    void setSkipDatabaseRecording(bool skip);
    double pollingInterval() const;  // s between ticks
    // Clamped to 0.5…3600 s (a non-finite value takes 30 s); restarts the timer, with a tick at
    // once, when the stored value changes, unless the monitor was stopped: then it is kept for
    // the next start() or resumeAfterWake().
    void setPollingInterval(double seconds);
    bool componentCardVisible() const;
    void setComponentCardVisible(bool visible);
    bool forceDischargeActive() const;  // feeds the session mode
    void setForceDischargeActive(bool active);

    // Called on the main queue with every delivered state. Set on the main thread before start().
    void setOnStateUpdate(StateUpdate callback);

    // Queues the one-time seeding of the histories (after storing the open session that a run
    // which did not stop cleanly checkpointed), then (re)starts the timer; first tick at once,
    // after the seeding. When seeding took time, the timer starts over once it is done.
    void start();
    // Cancels the timer, then clears the post-wake retry and deadline on the poll queue, waiting
    // for that at most 2 s. Power-source changes still queue ticks afterwards; pollSoon() and
    // polling-interval changes do not until the monitor runs again.
    void stop();
    // Restarts smoothing and component sampling, opens the 5-s re-anchor window and restarts
    // the timer, all on the poll queue.
    void resumeAfterWake();
    // Queue their work on the poll queue and return at once.
    void resetSmoothing();
    void clearInMemoryHistories();
    void reseedHistoryFromDatabase();
    // At quit: ends the open session at the last tracked reading and stores it when it lasted
    // more than 60 s. Runs on the poll queue; waits for it at most 2 s.
    void storeOpenSession();

    // Queues one tick behind the work already queued on the poll queue and returns at once;
    // nothing while the monitor is stopped.
    void pollSoon();
    // One tick. Must run on the poll queue.
    void poll();
    // Runs `work` on the poll queue at the start of the next tick, within that tick's reading,
    // without waking the queue for it: for reads that may wait for the next tick. Work still
    // waiting when the monitor goes is dropped. Safe from any thread.
    void runWithNextPoll(std::function<void()> work);

    SerialQueue& pollQueue() { return pollQueue_; }
    const std::shared_ptr<PelmoxDatabase>& database() const { return database_; }
    // Owned by the monitor and used only by the owner; null without a registry.
    USBDeviceService* usbDeviceService() const { return usbDeviceService_.get(); }
    WirelessHIDService* wirelessHIDService() const { return wirelessHIDService_.get(); }
    // One reading of the machine held on the calling thread until the token goes (see
    // Environment::holdReading), for readers off the poll queue that read it many times.
    std::shared_ptr<void> holdReading() const { return holdReading_ ? holdReading_() : nullptr; }

    // True when `deadline` is present, `now` is before it and |rawWattage| < 0.5 W.
    static bool shouldDeferPostWakeSnapshot(double rawWattage, WallTime now,
                                            std::optional<WallTime> deadline);
    // The application's own estimate in minutes: negative until empty, positive until full;
    // absent when no estimate can be made. Pure.
    static std::optional<std::int64_t> calculateTimeRemaining(
        const PowerSnapshot& snap, PowerPhase phase, double smoothedWattage,
        const std::vector<double>& recentSamples) {
        return TimeRemainingEstimator::estimate(snap, phase, smoothedWattage, recentSamples);
    }
    static double clampedPollingInterval(double seconds);

  private:
    struct KnobCopy {
        std::shared_ptr<PowerDataProvider> provider;
        bool skipDatabaseRecording = false;
        double pollingInterval = defaultPollingInterval;
    };

    void registerForPowerSourceChanges();
    // With `forStart`, only while no stop() or later start() came since that start().
    void restartTimer(std::optional<std::uint64_t> forStart = std::nullopt);
    void resetSmoothingOnPollQueue(WallTime at);
    void resetAverages();
    void scheduleWakeReanchorRetry();
    void cancelWakeReanchor();
    // Runs `work` on the poll queue with the monitor held weakly.
    void queueOnPoll(std::function<void(PowerMonitor&)> work);
    // Runs `work` on the poll queue and waits for it at most 2 s (inline when already there).
    void runOnPollAndWait(std::function<void(PowerMonitor&)> work);
    // `answer`, brought back to the poll queue while the monitor lives (the recorder's writes).
    SessionRecorder::WriteAnswer answerOnPoll(SessionRecorder::WriteAnswer answer);
    void seedOnceOnPollQueue();
    void clearHistoriesOnPollQueue();

    // The tick's steps (PowerMonitorTick.cpp).
    KnobCopy copyKnobs() const;
    // Feeds both averages; fills the state's smoothed watts and minutes and returns the watts.
    double smooth(const PowerSnapshot& snapshot, double raw, double pollingInterval,
                  PowerState& state);
    ThermalState currentThermalState(PowerDataProvider* provider) const;
    void deliver(PowerState state);
    void runWorkWithThisPoll();

    const Logger log_{"com.pelmox.app", "PowerMonitor"};

    // Guarded by stateLock_: the six knobs, the timer and the work waiting for the next tick.
    mutable std::mutex stateLock_;
    std::shared_ptr<PowerDataProvider> provider_;
    bool popoverOpen_ = false;
    bool skipDatabaseRecording_ = false;
    double pollingInterval_ = defaultPollingInterval;
    bool componentCardVisible_ = false;
    bool forceDischargeActive_ = false;
    std::unique_ptr<TimerSource> timer_;
    std::uint64_t startGeneration_ = 0;  // counts start(), resumeAfterWake() and stop() calls
    bool stopped_ = false;               // stop() came, and no start() or resumeAfterWake() since
    std::vector<std::function<void()>> withNextPoll_;

    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<PowerSources> powerSources_;
    const std::shared_ptr<ConnectionTypeService> connectionTypes_;
    const std::function<std::shared_ptr<void>()> holdReading_;
    const std::shared_ptr<PelmoxDatabase> database_;
    SerialQueue pollQueue_;

    // Poll queue only from here on.
    ProviderFallback fallback_;
    ExponentialMovingAverage wattageEMA_{0.3};
    TimeRemainingEstimator timeRemaining_;
    // The charging situation of the last accepted reading: a change starts the averages over.
    struct ChargingSituation {
        bool externalConnected = false;
        bool isCharging = false;
        bool fullyCharged = false;
        bool operator==(const ChargingSituation&) const = default;
    };
    std::optional<ChargingSituation> lastSituation_;
    std::optional<WallTime> wakeReanchorDeadline_;
    std::shared_ptr<WorkItem> wakeReanchorRetryWork_;
    WallTime lastWakeTime_;
    ComponentSampler components_;
    std::shared_ptr<ThermalMonitor> thermalMonitor_;
    std::unique_ptr<USBDeviceService> usbDeviceService_;
    std::unique_ptr<WirelessHIDService> wirelessHIDService_;
    InMemoryHistories histories_;
    PowerRecorder recorder_;
    Subscription powerSourceSubscription_;
    bool historySeeded_ = false;

    // Main thread only.
    StateUpdate onStateUpdate_;
};

}  // namespace pelmox
