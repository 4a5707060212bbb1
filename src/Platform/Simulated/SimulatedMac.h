#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "Platform/Clock.h"
#include "Platform/Logger.h"
#include "Platform/Signal.h"
#include "Platform/Simulated/SimulatedBatteryModel.h"
#include "Platform/Simulated/SimulatedMachine.h"

namespace pelmox {

// The simulated Mac behind every hardware interface: the machine described by the machine file
// "machine.json" in its directory, with a battery that charges and drains as the clock moves.
//
// The file is the shared truth between processes (application, helper, developer tools): it
// holds the machine and the battery's state at "updatedAt". Each process advances that state to
// its clock's present under the current inputs (adapter, load, charge control), reloads the
// file whenever it changes on disk (a person or another process edited it), and writes its
// advanced state back at most every 30 s, under an exclusive lock on "machine.lock" and by
// atomic replacement. An edit that keeps an old "updatedAt" therefore applies from that moment;
// one without "updatedAt" applies from when it is read.
//
// Thread-safe; owned through shared_ptr (callbacks on the clock hold weak references).
class SimulatedMac : public std::enable_shared_from_this<SimulatedMac> {
    struct Passkey {};

public:
    static constexpr const char* machineFileName = "machine.json";
    static constexpr const char* lockFileName = "machine.lock";
    static constexpr auto persistInterval = std::chrono::seconds(30);
    static constexpr auto watchInterval = std::chrono::seconds(1);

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

    // The machine now: reloads the file when it changed, advances the battery to the clock's
    // present and writes the state back when it is due. A file that no longer parses is logged
    // once and the last good machine goes on.
    Now current();

    // Changes the machine (attach or detach the adapter, change the load, ...) and writes the
    // file at once. Throws std::invalid_argument when the changed machine is not valid (nothing
    // is written then), std::runtime_error when the file cannot be written.
    void update(const std::function<void(SimulatedMachine&)>& change);

    // Where charge control comes from; asked on every advance, under the Mac's lock, so it must
    // not call back into the Mac. open() installs the SMC key store and native limit of the
    // controller's folder (SimulatedSmcChargeControl); without a source nothing is controlled.
    void setChargeControlSource(std::function<SimulatedChargeControl()> source);

    // Calls `onChange` whenever the power-source situation changes (adapter attached or
    // detached, charging starts or stops, the battery becomes full, the percentage moves).
    // Changes are looked for every second of the clock; `onChange` runs on the clock's timer
    // thread (inside VirtualClock::advance in tests) or on the thread of update(), and must be
    // short, e.g. post work to a queue.
    [[nodiscard]] Subscription observePowerSourceChanges(std::function<void()> onChange);

    const std::filesystem::path& directory() const { return directory_; }
    // Where the helper writes what the battery obeys (see Options).
    const std::filesystem::path& controllerDirectory() const { return controllerDirectory_; }
    std::filesystem::path machineFile() const { return directory_ / machineFileName; }
    const std::shared_ptr<Clock>& clock() const { return clock_; }

private:
    struct FileIdentity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct PowerSourceSituation {
        bool present = false;
        bool external = false;
        bool charging = false;
        bool full = false;
        std::int64_t percent = 0;
        bool operator==(const PowerSourceSituation&) const = default;
    };

    FileIdentity identityOfFile() const;
    std::optional<std::string> readMachineText() const;
    void initialLoad();
    void refreshLocked(WallTime now);
    void reloadIfChangedLocked(WallTime now);
    bool loadLocked(WallTime now);
    void persistLocked(WallTime now);
    std::optional<std::string> writeLocked();
    SimulatedChargeControl chargeControlLocked() const;
    Now nowLocked() const;
    static PowerSourceSituation situationOf(const Now& now);
    void checkForChanges();
    void scheduleWatch();

    const std::filesystem::path directory_;
    const std::shared_ptr<Clock> clock_;
    const std::filesystem::path controllerDirectory_;
    const bool readOnly_;
    Logger log_{"com.pelmox.sim", "SimulatedMac"};

    mutable std::mutex mutex_;
    SimulatedMachine machine_;
    FileIdentity seen_;
    WallTime lastPersisted_{};
    std::function<SimulatedChargeControl()> chargeControlSource_;
    std::optional<PowerSourceSituation> lastSituation_;
    bool watching_ = false;
    Signal<> powerSourcesChanged_;
};

}  // namespace pelmox
