#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Models/History/PowerSessionMode.h"
#include "Models/History/SessionRecord.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/ComponentPowerValidator.h"
#include "Models/Power/PowerSnapshot.h"
#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Hardware/EnergyCounters.h"
#include "Platform/Logging/Logger.h"
#include "Power/ExponentialMovingAverage.h"
#include "Power/OpenSessionCheckpoint.h"
#include "Power/PowerDataProvider.h"
#include "Power/PowerHistory.h"
#include "Services/History/HistoryWriteResult.h"
#include "Services/Insights/SessionEnergyAccumulator.h"

namespace pelmox {

class ConnectionTypeService;
class IOReportPowerProvider;
class MainQueue;
class PelmoxDatabase;
class PowerSources;
class Registry;
class SMCPowerRailReader;
class SmcConnection;
class ThermalMonitor;
class ThermalSource;
class TimerSource;
class USBDeviceService;
class UserDefaults;
class WirelessHIDService;
class WorkItem;

// The heart of the readings: polls the current data provider on its own serial queue
// ("com.pelmox.poll") with a repeating timer, falls back to the power-sources provider when the
// primary keeps failing, smooths the battery power, adds per-component power and rails on a
// slower cadence, keeps five hours of in-memory histories, records sessions, samples, capacity
// rows and battery epochs in the history store, and hands one PowerState with its
// HistorySnapshot to the owner on the main queue after every accepted reading.
//
// Threads: the owner calls the knobs and the lifecycle operations from the main thread; every
// tick and every field other than the knobs and the timer belongs to the poll queue; the knobs
// are guarded by one lock that is never held while a provider, the store or the owner is
// called. Blocks queued by the monitor hold it weakly, so a released monitor does nothing more.
//
// Owned through shared_ptr (create()); created once and kept for the life of the process.
class PowerMonitor : public std::enable_shared_from_this<PowerMonitor> {
    struct Passkey {};

  public:
    // The in-memory chart series, oldest first, delivered with every state. Component keys
    // ("ECPU", "PCPU", "GPU", "ANE", "DRAM") are present only when their ring holds samples.
    struct HistorySnapshot {
        std::vector<double> wattageValues;  // W, positive while charging
        std::vector<WallTime> wattageTimestamps;
        std::vector<double> systemPowerInValues;
        std::vector<WallTime> systemPowerInTimestamps;
        std::vector<double> systemLoadValues;
        std::vector<WallTime> systemLoadTimestamps;
        std::map<std::string, std::vector<double>> componentData;
        std::map<std::string, std::vector<WallTime>> componentTimestamps;

        // Every series empty: what the owner gets while the popover is closed.
        static const HistorySnapshot empty;

        bool operator==(const HistorySnapshot&) const = default;
    };

    using StateUpdate = std::function<void(const PowerState&, const HistorySnapshot&)>;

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

    static constexpr std::int64_t historyCapacity = 600;
    static constexpr double historyTimeInterval = 30;            // s between ring appends
    static constexpr double hiddenComponentSampleInterval = 20;  // s
    static constexpr double visibleComponentSampleInterval = 5;  // s
    static constexpr double freshComponentAge = 30;              // s
    static constexpr double sampleTimeInterval = 30;             // s between stored samples
    static constexpr std::int64_t failuresBeforeFallback = 3;
    static constexpr double wakeReanchorWindow = 5;  // s
    static constexpr double wakeRetryDelay = 1;      // s
    static constexpr double deferralThresholdW = 0.5;
    static constexpr double componentSampleWindow = 0.05;  // s
    static constexpr std::int64_t recentSamplesForEstimate = 20;
    static constexpr double capacityHealthStep = 0.5;  // percentage points
    static constexpr std::int64_t serialConfirmationThreshold = 2;
    static constexpr double sessionMaximumInterval = 300;  // s
    static constexpr double minimumStoredSession = 60;     // s
    static constexpr double seedWindow = 600;              // s
    static constexpr std::int64_t seedMaxPoints = 200;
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

    SerialQueue& pollQueue() { return pollQueue_; }
    const std::shared_ptr<PelmoxDatabase>& database() const { return database_; }
    // Owned by the monitor and used only by the owner; null without a registry.
    USBDeviceService* usbDeviceService() const { return usbDeviceService_.get(); }
    WirelessHIDService* wirelessHIDService() const { return wirelessHIDService_.get(); }

    // True when `deadline` is present, `now` is before it and |rawWattage| < 0.5 W.
    static bool shouldDeferPostWakeSnapshot(double rawWattage, WallTime now,
                                            std::optional<WallTime> deadline);
    // The application's own estimate in minutes: negative until empty, positive until full;
    // absent when no estimate can be made. Pure.
    static std::optional<std::int64_t> calculateTimeRemaining(
        const PowerSnapshot& snap, PowerPhase phase, double smoothedWattage,
        const std::vector<double>& recentSamples);
    static double clampedPollingInterval(double seconds);
    // Whether a 30-s gate (stored samples, history points) opens for a tick at `now`: `last`
    // absent, or `interval` passed. A tick up to min(1 s, half the polling interval) early still
    // counts, so that a few milliseconds of timer jitter do not drop every other sample at the
    // 30-s cadence, while ticks on their grid never open a gate early.
    static bool cadenceDue(std::optional<WallTime> last, WallTime now, double interval,
                           double pollingInterval);
    // How far a reading may come from its place on the cadence's grid: min(1 s, half the
    // polling interval).
    static double cadenceTolerance(double pollingInterval);
    // Whether a session of `seconds` is longer than minimumStoredSession by more than the
    // readings' jitter, so that readings a nominal 60 s apart never store one whichever side of
    // the grid they land on. A polling interval of 0 compares exactly.
    static bool sessionLongEnoughToStore(double seconds, double pollingInterval);

  private:
    struct KnobCopy {
        std::shared_ptr<PowerDataProvider> provider;
        bool skipDatabaseRecording = false;
        double pollingInterval = defaultPollingInterval;
    };
    struct ComponentReading {
        ComponentPowerValidation validation;
        bool fresh = false;
    };

    void registerForPowerSourceChanges();
    // With `forStart`, only while no stop() or later start() came since that start().
    void restartTimer(std::optional<std::uint64_t> forStart = std::nullopt);
    void resetSmoothingOnPollQueue(WallTime at);
    void scheduleWakeReanchorRetry();
    void cancelWakeReanchor();
    // Runs `work` on the poll queue with the monitor held weakly.
    void queueOnPoll(std::function<void(PowerMonitor&)> work);
    // Runs `work` on the poll queue and waits for it at most 2 s (inline when already there).
    void runOnPollAndWait(std::function<void(PowerMonitor&)> work);

    // The tick's steps (PowerMonitorTick.cpp).
    KnobCopy copyKnobs() const;
    std::optional<PowerSnapshot> fetchWithFallback(PowerDataProvider* provider);
    void noteMissingSnapshot();
    // Feeds both averages; fills the state's smoothed watts and minutes and returns the watts.
    double smooth(const PowerSnapshot& snapshot, double raw, double pollingInterval,
                  PowerState& state);
    ComponentReading readComponentPower(WallTime now, double interval, PowerDataProvider* provider,
                                        std::optional<double> systemConsumption);
    void appendToHistories(WallTime now, double pollingInterval, double smoothed,
                           const PowerSnapshot& snapshot, const ComponentReading& reading);
    void sampleRails(WallTime now, double interval, PowerDataProvider* provider);
    ThermalState currentThermalState(PowerDataProvider* provider) const;
    void record(const PowerState& state, const PowerSnapshot& snapshot,
                const ComponentReading& reading, WallTime now, double pollingInterval);
    void deliver(PowerState state);

    // Histories (PowerMonitorHistory.cpp).
    void seedOnceOnPollQueue();
    void seedHistoryFromDatabase();
    void seedComponentPowerBaseline();
    void clearHistoriesOnPollQueue();
    HistorySnapshot historySnapshotOnPollQueue() const;

    // Recording (PowerMonitorRecording.cpp).
    void trackSession(const PowerState& state, PowerSessionMode mode, double pollingInterval);
    void startNewSession(const PowerState& state, PowerSessionMode mode);
    void endCurrentSession(const PowerState& state, double pollingInterval);
    // The open session completed up to `state`.
    SessionRecord sessionUpTo(const PowerState& state) const;
    // The session a run that did not stop cleanly checkpointed is stored at start, and tried
    // again with every stored sample until the history has it; only then its copy goes.
    void storeLeftOverSession();
    void retryLeftOverSession();
    void leftOverSessionWritten(HistoryWriteResult result);
    void recordSample(const PowerState& state, const std::optional<ComponentPower>& componentPower,
                      const ComponentPowerValidation& componentValidation);
    void recordCapacityLog(const PowerSnapshot& snap);
    void reconcileBatteryEpoch(const PowerSnapshot& snap);

    const Logger log_{"com.pelmox.app", "PowerMonitor"};

    // Guarded by stateLock_: the six knobs and the timer.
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

    const std::shared_ptr<PowerDataProvider> fallbackProvider_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<MainQueue> mainQueue_;
    NotificationCenter& notifications_;
    const std::shared_ptr<PowerSources> powerSources_;
    const std::shared_ptr<ConnectionTypeService> connectionTypes_;
    const std::function<std::shared_ptr<void>()> holdReading_;
    SerialQueue pollQueue_;

    // Poll queue only from here on.
    ExponentialMovingAverage wattageEMA_{0.3};
    ExponentialMovingAverage timeEMA_{0.1};
    std::optional<WallTime> wakeReanchorDeadline_;
    std::shared_ptr<WorkItem> wakeReanchorRetryWork_;
    PowerHistory history_{historyCapacity};
    PowerHistory systemPowerInHistory_{historyCapacity};
    PowerHistory systemLoadHistory_{historyCapacity};
    std::optional<PowerSnapshot> lastSnapshot_;
    std::int64_t consecutiveFailures_ = 0;
    bool usingFallback_ = false;
    WallTime lastWakeTime_;
    std::optional<WallTime> lastIOReportTime_;
    std::optional<ComponentPower> lastComponentPower_;
    std::optional<SystemPowerRails> lastSystemPowerRails_;
    std::optional<WallTime> lastRailSampleTime_;
    std::unique_ptr<IOReportPowerProvider> ioReportProvider_;
    std::unique_ptr<SMCPowerRailReader> smcRailReader_;
    std::shared_ptr<ThermalMonitor> thermalMonitor_;
    const std::shared_ptr<PelmoxDatabase> database_;
    std::unique_ptr<USBDeviceService> usbDeviceService_;
    std::unique_ptr<WirelessHIDService> wirelessHIDService_;
    PowerHistory ecpuHistory_{historyCapacity};
    PowerHistory pcpuHistory_{historyCapacity};
    PowerHistory gpuHistory_{historyCapacity};
    PowerHistory aneHistory_{historyCapacity};
    PowerHistory dramHistory_{historyCapacity};
    std::optional<SessionRecord> currentSession_;
    SessionEnergyAccumulator sessionEnergy_;
    std::optional<PowerState> lastTrackedState_;  // the reading the open session last saw
    std::unique_ptr<OpenSessionCheckpoint> sessionCheckpoint_;  // null: not checkpointed
    std::optional<SessionRecord> leftOverSession_;  // not yet in the history
    bool leftOverSessionInFlight_ = false;          // a write of it is queued
    Subscription powerSourceSubscription_;
    std::optional<WallTime> lastHistoryTime_;
    std::optional<WallTime> lastSampleTime_;
    std::optional<WallTime> lastPersistedPowerSampleTimestamp_;
    double lastCapacityHealth_ = 0;
    std::optional<WallTime> lastCapacityLogDate_;
    bool batteryEpochInitialized_ = false;
    std::optional<std::string> lastReconciledSerial_;
    std::optional<std::string> pendingSerial_;
    std::int64_t pendingSerialCount_ = 0;
    bool historySeeded_ = false;

    // Main thread only.
    StateUpdate onStateUpdate_;
};

}  // namespace pelmox
