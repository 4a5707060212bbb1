#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Models/Settings/SandboxConfig.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Power/PowerMonitor.h"
#include "ViewModels/PowerViewModel/DisplayStateBuilder.h"

namespace pelmox {

class PowerViewModel;
class SettingsManager;

// Where every reading of the power monitor goes, on the main thread: the low-power rules (not
// while the sandbox stands in), then the side refreshes whose interval has passed, each on a
// background runner with its result stored back on the main queue, then, in a later turn of
// the main queue, the view model's update with whatever the caches hold. A refresh's timestamp
// is set when it starts and is the only guard against overlapping work. A device or session
// refresh that finds what it stored last time stores nothing, so it does not wake the main
// thread for it.
//
// Threads: deliver() and the settings reactions run on the main thread; the sources run on the
// runners, also when a switch is turned on (nothing on the main thread waits for the history).
// Background work and main-queue stores hold the sink weakly.
class ReadingSink : public std::enable_shared_from_this<ReadingSink> {
  public:
    static constexpr auto usbRefreshInterval = std::chrono::seconds(3);
    static constexpr auto sessionsRefreshInterval = std::chrono::seconds(10);
    static constexpr auto calendarRefreshInterval = std::chrono::seconds(300);
    static constexpr auto carbonRefreshInterval = std::chrono::seconds(300);
    static constexpr auto habitRefreshInterval = std::chrono::seconds(3600);
    static constexpr auto historicalRefreshInterval = std::chrono::seconds(60);

    using Runner = std::function<void(std::function<void()>)>;

    // What the side refreshes read. Each may be called off the main thread.
    struct Sources {
        std::function<std::vector<USBDevice>()> usbDevices;
        std::function<std::vector<WirelessDevice>()> wirelessDevices;
        std::function<std::vector<SessionRecord>(int limit)> recentSessions;
        std::function<std::optional<CalendarPrediction>(double currentPct, double drainRatePerHour)>
            calendarPrediction;
        std::function<double(CarbonRegion, WallTime)> carbonGrams;
        std::function<HabitScoring::Result()> habitScore;
        // Stores a grade and returns the updated stored history.
        std::function<std::vector<HabitGradeSnapshot>(const HabitGradeSnapshot&)> recordHabitGrade;
    };

    struct Environment {
        PowerViewModel* viewModel = nullptr;      // required; outlives the sink
        SettingsManager* settings = nullptr;      // required; outlives the sink
        std::shared_ptr<SandboxConfig> sandbox;   // required
        std::shared_ptr<MainQueue> mainQueue;     // required
        std::shared_ptr<Clock> clock;             // null: the system clock
        Runner userInitiated;                     // device fetches; required
        Runner utility;                           // calendar, carbon, habit; required
        // Where the device and session refreshes run instead, in one job when both are due, so
        // that they share one wake-up: the history store's own queue, which the sessions' read
        // runs on anyway. Empty: the devices on `userInitiated`, the sessions on `utility`.
        Runner sideReads;
        // Where the device refreshes run instead of both of the above: with the monitor's next
        // poll, on its thread, which wakes for that poll anyway. Their result is stored before
        // that poll's reading reaches the main queue, so the view model shows it from the same
        // reading on as a result fetched in between.
        Runner withNextPoll;
        // The monitor's componentCardVisible, read under its lock.
        std::function<bool()> componentCardVisible;
        // Queues work on the monitor's poll queue, behind any poll in progress.
        Runner pollQueue;
        // The low-power and heat rules; called with real readings only.
        std::function<void(const PowerState&)> evaluateRules;
    };

    static std::shared_ptr<ReadingSink> create(Sources sources, Environment environment,
                                               std::vector<HabitGradeSnapshot> storedHabitHistory);

    // One reading from the monitor (its onStateUpdate).
    void deliver(PowerState state, PowerMonitor::HistorySnapshot snapshot);

    // Reacts from now on to changes of the habit, carbon and calendar switches and the region.
    void followSettings();

    // Percent of full charge per hour while draining; 0 with fewer than 10 samples, a mean of
    // the last 20 that is not below zero, or no capacity.
    static double drainRatePerHour(const PowerMonitor::HistorySnapshot& snapshot,
                                   const PowerState& state);
    // The reading as the view model sees it while the sandbox stands in: the load preset's
    // component power and the simulated thermal state.
    static PowerState withSandboxOverrides(PowerState state, const SandboxConfig::Values& sandbox);

    // The caches, as the next update passes them (main thread).
    const DisplaySideData& sideData() const { return side_; }

    struct Passkey {
        explicit Passkey() = default;
    };
    ReadingSink(Passkey, Sources sources, Environment environment,
                std::vector<HabitGradeSnapshot> storedHabitHistory);

  private:
    using Timestamp = std::optional<MonotonicTime>;

    bool claimIfDue(Timestamp& last, Duration interval, MonotonicTime now);
    // The device and session reads, to be run by runSideReads (none for the sandbox's devices,
    // which are stored at once).
    std::function<void()> refreshDevices(bool sandboxOn, const SandboxConfig::Values& sandbox);
    std::function<void()> refreshSessions();
    void runSideReads(std::function<void()> devices, std::function<void()> sessions);
    void refreshCalendar(const PowerState& state, const PowerMonitor::HistorySnapshot& snapshot);
    void refreshCarbon(CarbonRegion region);
    void refreshHabit();
    void storeHabit(HabitScoring::Result score);
    void settingsChanged(const PelmoxSettings& settings);
    // Runs `store` on the main queue while the sink exists.
    void onMain(std::function<void(ReadingSink&)> store);

    Sources sources_;
    Environment environment_;
    DisplaySideData side_;
    Timestamp lastUSBRefresh_;
    Timestamp lastSessionsRefresh_;
    Timestamp lastCalendarRefresh_;
    Timestamp lastCarbonRefresh_;
    Timestamp lastHabitRefresh_;
    Timestamp lastHistoricalRefresh_;
    // What the background refreshes stored last, read and written on their runners only. The
    // devices' carry the generation of the main thread's own device lists (the sandbox's) they
    // were fetched under, so a fetch after the sandbox stores its result again.
    struct StoredDevices {
        std::uint64_t generation = 0;
        std::vector<USBDevice> usb;
        std::vector<WirelessDevice> wireless;
    };
    std::shared_ptr<std::optional<StoredDevices>> storedDevices_ = std::make_shared<std::optional<StoredDevices>>();
    std::shared_ptr<std::optional<std::vector<SessionRecord>>> storedSessions_ =
        std::make_shared<std::optional<std::vector<SessionRecord>>>();
    std::uint64_t sandboxDevicesGeneration_ = 0;  // main thread
    // Counts the carbon switch's and region's changes: a figure computed before the last change
    // is not stored.
    std::uint64_t carbonGeneration_ = 0;
    Subscription settingsSubscription_;
};

}  // namespace pelmox
