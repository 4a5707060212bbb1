#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/DirectoryWatch.h"
#include "Platform/Files/FileIdentity.h"
#include "Platform/Files/WakeableRepetition.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedBatteryModel.h"
#include "Platform/Simulated/SimulatedMachine.h"
#include "Platform/Simulated/SimulatedWatchMode.h"

namespace pelmox {

// The simulated Mac behind every hardware interface: the machine described by the machine file
// "machine.json" in its directory, with a battery that charges and drains as the clock moves.
//
// The file is the shared truth between processes (application, helper, developer tools): it
// holds the machine and the battery's state at "updatedAt". Each process advances that state to
// its clock's present under the current inputs (adapter, load, charge control), reloads the
// file whenever it changes on disk (a person or another process edited it), and writes its
// advanced state back every persistInterval, under an exclusive lock on "machine.lock" and by
// atomic replacement. An edit that keeps the "updatedAt" it found applies from the moment it is read:
// the changed keys go onto the present machine. A file with another "updatedAt" was written by
// another process: its state applies from then. A file that does not parse is logged once and
// never written over while it stays broken.
//
// Threads: readers are answered from memory, after a look at the file's identity (stat), which
// is skipped while the kernel's watch of the folders counts no change. Every
// file operation — reading an edited file, the write-back, recreating a deleted folder — runs
// on the Mac's own queue ("com.pelmox.sim.machine"), never on the clock's timer thread, so a
// slow or locked file cannot hold up the process's timers.
//
// Thread-safe; owned through shared_ptr (callbacks on the clock hold weak references).
class SimulatedMac : public std::enable_shared_from_this<SimulatedMac> {
    struct Passkey {};

public:
    static constexpr const char* machineFileName = "machine.json";
    static constexpr const char* lockFileName = "machine.lock";
    // Where update() keeps a machine file that did not parse before writing over it.
    static constexpr const char* rejectedFileName = "machine.rejected.json";
    // Every process advances the battery by itself, so the write-back only keeps the file's
    // state recent for the next reader; more often would cost every process a reload each time.
    static constexpr auto persistInterval = std::chrono::minutes(5);
    static constexpr auto watchInterval = simulatedWatchInterval;
    // How long one reading of the machine stands for the present (a battery gauge's refresh):
    // the many reads of one moment share it instead of each copying the machine.
    static constexpr auto readingInterval = std::chrono::seconds(1);
    // onEvents: the longest the watch sleeps while current flows.
    static constexpr auto maxLookInterval = std::chrono::minutes(1);

    // The machine at one instant, as every interface of the simulated Mac presents it.
    struct Now {
        SimulatedMachine machine;
        SimulatedBatteryReading battery;
        SimulatedChargeControl chargeControl;
    };

    struct Options {
        // The simulated controller's folder, where the helper keeps the SMC key store and the
        // native charge limit that the battery obeys; empty: `directory` itself.
        std::filesystem::path controllerDirectory;
        // Only reads the machine file, never through a symbolic link: the directory must exist,
        // and nothing in it is created, locked, written or changed (a privileged reader of a
        // folder that belongs to someone else). The battery advances in memory; update() throws
        // std::logic_error.
        bool readOnly = false;
        // onEvents: the watch sleeps until the folders change, the battery's percentage or
        // charging is due to move, or a write-back is due, instead of ticking every second.
        SimulatedWatchMode watchMode = SimulatedWatchMode::everySecond;
    };

    // Opens the simulated Mac in `directory` (created 0700 when missing), writing the built-in
    // machine when there is no machine file (read-only: the built-in machine stays in memory
    // until a file appears). Throws std::runtime_error with a description when the directory,
    // the lock or the machine file cannot be had or the file does not parse.
    static std::shared_ptr<SimulatedMac> open(const std::filesystem::path& directory,
                                              std::shared_ptr<Clock> clock, Options options);
    static std::shared_ptr<SimulatedMac> open(const std::filesystem::path& directory,
                                              std::shared_ptr<Clock> clock);

    SimulatedMac(Passkey, std::filesystem::path directory, std::shared_ptr<Clock> clock, Options options);
    ~SimulatedMac();
    SimulatedMac(const SimulatedMac&) = delete;
    SimulatedMac& operator=(const SimulatedMac&) = delete;

    // The machine now, shared and never changed afterwards. A reading less than a reading
    // interval old is handed out again while the machine, its file (by identity) and the charge
    // control stay the same; otherwise the file is reloaded first when it changed on disk and the
    // battery is advanced to the clock's present. A file that no longer parses is logged once and
    // the last good machine goes on.
    // Within a SimulatedMoment held by the calling thread, the first reading answers every
    // later call there.
    std::shared_ptr<const Now> current();

    // Changes the machine (attach or detach the adapter, change the load, ...) and writes the
    // file at once. Throws std::invalid_argument when the changed machine is not valid (nothing
    // is written then), std::runtime_error when the file cannot be written. A machine file that
    // did not parse is kept as "machine.rejected.json" first.
    void update(const std::function<void(SimulatedMachine&)>& change);

    // Where charge control comes from; asked under the Mac's lock whenever a reader or the file
    // queue brings the battery to the present, so it must not call back into the Mac. open()
    // installs the SMC key store and native limit of the controller's folder
    // (SimulatedSmcChargeControl); without a source nothing is controlled. Never asked on the
    // clock's timer thread.
    void setChargeControlSource(std::function<SimulatedChargeControl()> source);

    // Calls `onChange` whenever the power-source situation changes (adapter attached or
    // detached, charging starts or stops, the battery becomes full, the percentage moves).
    // Time-driven changes are looked for at every watch tick (each second of the clock, up to
    // a second later when the clock wakes for something else then; onEvents: shortly before
    // the battery's next visible change, at most two seconds after it), from memory, on its timer
    // thread (inside VirtualClock::advance in tests); edits of the file are announced from the
    // Mac's queue, update()'s from its caller's thread. `onChange` must be short, e.g. post work
    // to a queue.
    [[nodiscard]] Subscription observePowerSourceChanges(std::function<void()> onChange);

    // Calls `onChange` after the machine itself changed (update(), or an edit of the file): at
    // the next watch tick, on the clock's timer thread (inside VirtualClock::advance in tests).
    // The files are looked at every watch tick while anyone observes (only once they changed,
    // where the kernel watches the folders), so an edit is announced within two ticks (four
    // seconds; onEvents: the folders' change wakes the watch). `onChange` must be short and may
    // read systemState().
    [[nodiscard]] Subscription observeMachineChanges(std::function<void()> onChange);

    // The machine file's "system" member as last read or changed. Never looks at the file or
    // moves the battery, so it may be called on the clock's timer thread.
    SimulatedSystemState systemState() const;

    // Waits until the file work queued so far (reloads, write-backs, the announcements they make)
    // has run: for tests and tools that move a virtual clock or edit the file themselves.
    void settle();

    const std::filesystem::path& directory() const { return directory_; }
    // Where the helper writes what the battery obeys (see Options).
    const std::filesystem::path& controllerDirectory() const { return controllerDirectory_; }
    std::filesystem::path machineFile() const { return directory_ / machineFileName; }
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    SimulatedWatchMode watchMode() const { return watchMode_; }

private:
    struct PowerSourceSituation {
        bool present = false;
        bool external = false;
        bool charging = false;
        bool full = false;
        std::int64_t percent = 0;
        bool operator==(const PowerSourceSituation&) const = default;
    };
    // What a look at the file did, for the announcements made once the locks are let go.
    struct FileOutcome {
        bool machineChanged = false;
    };

    std::shared_ptr<const Now> readAfresh();
    FileIdentity identityOfFile() const;
    nlohmann::json readMachineDocument() const;
    bool fileChangedOnDisk() const;
    bool fileChangedSinceLook();
    void initialLoad();
    // Asked outside mutex_: the source may read a file.
    SimulatedChargeControl askChargeControl() const;

    // File queue only.
    FileOutcome lookAtFile();
    FileOutcome reloadUnderFileLock();
    void reportBrokenFileOnceSettledLocked(const FileIdentity& identity, const std::string& failure);
    FileOutcome reloadReadOnly(const FileIdentity& identity);
    FileOutcome restoreMissingFile();
    FileOutcome writeBackIfDue();
    std::optional<std::string> writePresentMachine(FileDurability durability);
    std::optional<std::string> writeDocument(nlohmann::json document, FileDurability durability);
    void applyUpdate(const std::function<void(SimulatedMachine&)>& change);
    void keepRejectedFile();
    void reportOnce(bool& reported, const std::string& message);

    // Under mutex_.
    WallTime advanceLocked(const SimulatedChargeControl& control);
    bool presentHoldsLocked(const SimulatedChargeControl& control, WallTime now) const;
    std::shared_ptr<const Now> presentLocked();
    bool persistDueLocked(WallTime now) const;
    void queueFileWorkIfPersistDueLocked(WallTime now);
    void queueFileWorkLocked();
    SimulatedMachine editedMachineLocked(const nlohmann::json& document, SimulatedMachine fromFile,
                                         WallTime now) const;

    static PowerSourceSituation situationOf(const SimulatedMachine& machine, const SimulatedBatteryReading& reading);
    void announceSituationIfChanged(const std::optional<SimulatedChargeControl>& control);
    void startWatch();
    // The delay until the next tick; no value once nobody observes: the watch ends.
    std::optional<Duration> watchTick();
    // onEvents: how long the watch may sleep unless the folders change.
    Duration nextLookLocked(WallTime now) const;
    // onEvents: the watch looks now (after file work or an update).
    void wakeWatch();

    const std::filesystem::path directory_;
    const std::shared_ptr<Clock> clock_;
    const std::filesystem::path controllerDirectory_;
    const bool readOnly_;
    const SimulatedWatchMode watchMode_;
    Logger log_{"com.pelmox.sim", "SimulatedMac"};
    std::shared_ptr<DirectoryWatch> filesWatch_;  // the Mac's and the controller's folders

    mutable std::mutex mutex_;
    SimulatedMachine machine_;
    std::shared_ptr<const Now> present_;  // machine_ as last read; reset whenever it changes
    WallTime presentAt_{};
    std::uint64_t readingMoment_ = 0;  // the SimulatedMoment momentReading_ answers
    std::shared_ptr<const Now> momentReading_;
    SimulatedChargeControl control_;  // the one last asked for
    FileIdentity seen_;               // the file as last read or written
    // The document as last read or written: an edit keeps its "updatedAt".
    nlohmann::json written_ = nlohmann::json::object();
    bool fileBroken_ = false;  // the file as seen did not parse: never written over
    // A file that did not parse, not reported yet: maybe an editor is still writing it.
    struct UnsettledFailure {
        FileIdentity identity;
        WallTime since;
    };
    std::optional<UnsettledFailure> unsettledFailure_;
    WallTime lastPersisted_{};
    std::optional<WallTime> lastRestoreAttempt_;
    bool fileWorkQueued_ = false;
    std::uint64_t machineGeneration_ = 0;  // counts reloads and updates
    std::uint64_t announcedGeneration_ = 0;
    std::function<SimulatedChargeControl()> chargeControlSource_;
    std::optional<PowerSourceSituation> lastSituation_;
    bool watching_ = false;
    std::shared_ptr<WakeableRepetition> watch_;  // onEvents
    SimulatedChargeControl plannedWith_;         // onEvents: control_ at the watch's last look
    std::uint64_t watchedFileChanges_ = 0;  // filesWatch_'s count at the last watch tick
    bool fileSettled_ = false;              // the last look took in a plain file as it stands
    std::uint64_t changesAtLastLook_ = 0;   // filesWatch_'s count at a reader's last look
    bool lookFoundFileAsSeen_ = false;      // and whether that look found the file as seen
    bool controlFromWatchedFiles_ = false;  // the charge control open() installs, from the folders
    Signal<> powerSourcesChanged_;
    Signal<> machineChanged_;

    // File queue only: problems logged once until they clear.
    bool lockProblem_ = false;
    bool writeProblem_ = false;
    bool restoreProblem_ = false;

    // Last: destroyed first, so queued file work finds the members above intact.
    SerialQueue fileQueue_;
};

}  // namespace pelmox
