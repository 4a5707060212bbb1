#include "Platform/Simulated/SimulatedMac.h"

#include <fcntl.h>

#include <stdexcept>

#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/NumericConversion.h"
#include "Platform/Simulated/SimulatedSmcChargeControl.h"

namespace pelmox {
namespace {

constexpr auto lockTimeout = std::chrono::seconds(2);
constexpr mode_t fileMode = 0600;

}  // namespace

std::shared_ptr<SimulatedMac> SimulatedMac::open(const std::filesystem::path& directory,
                                                 std::shared_ptr<Clock> clock, Options options) {
    if (options.readOnly) {
        std::error_code error;
        if (!std::filesystem::is_directory(directory, error)) {
            throw std::runtime_error("simulated Mac: " + directory.string() + " is not a directory");
        }
    } else if (auto error = ensurePrivateDirectory(directory, 0700)) {
        throw std::runtime_error("simulated Mac: " + *error);
    }
    auto mac = std::make_shared<SimulatedMac>(Passkey{}, directory, std::move(clock), std::move(options));
    mac->initialLoad();
    auto smc = std::make_shared<SimulatedSmcChargeControl>(mac->controllerDirectory());
    mac->setChargeControlSource([smc] { return smc->current(); });
    return mac;
}

std::shared_ptr<SimulatedMac> SimulatedMac::open(const std::filesystem::path& directory,
                                                 std::shared_ptr<Clock> clock) {
    return open(directory, std::move(clock), Options{});
}

SimulatedMac::SimulatedMac(Passkey, std::filesystem::path directory, std::shared_ptr<Clock> clock, Options options)
    : directory_(std::move(directory)),
      clock_(std::move(clock)),
      controllerDirectory_(options.controllerDirectory.empty() ? directory_ : std::move(options.controllerDirectory)),
      readOnly_(options.readOnly) {}

SimulatedMac::FileIdentity SimulatedMac::identityOfFile() const {
    struct stat info {};
    const int found = readOnly_ ? ::lstat(machineFile().c_str(), &info) : ::stat(machineFile().c_str(), &info);
    if (found != 0) return {};
    // A read-only reader takes only a plain file: not a link, nor a pipe that would block it.
    if (readOnly_ && !S_ISREG(info.st_mode)) return {};
    const std::int64_t modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return {true, info.st_dev, info.st_ino, info.st_size, modifiedNs};
}

// A read-only reader neither locks nor writes: the file is replaced atomically, so every read
// sees a whole machine.
std::optional<std::string> SimulatedMac::readMachineText() const {
    if (!readOnly_) return readWholeFile(machineFile());
    return readFileAt(AT_FDCWD, machineFile().string());
}

void SimulatedMac::initialLoad() {
    std::lock_guard guard(mutex_);
    std::string error;
    std::optional<FileLock> lock;
    if (!readOnly_) lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!readOnly_ && !lock) throw std::runtime_error("simulated Mac: " + error);
    const WallTime now = clock_->now();
    if (!identityOfFile().exists) {
        machine_ = SimulatedMachine::defaults(now);
        if (readOnly_) {
            lastPersisted_ = now;
            return;
        }
        if (auto failure = writeLocked()) throw std::runtime_error("simulated Mac: " + *failure);
    }
    auto text = readMachineText();
    if (!text) throw std::runtime_error("simulated Mac: cannot read " + machineFile().string());
    try {
        machine_ = SimulatedMachine::fromJson(nlohmann::json::parse(*text), now);
    } catch (const std::exception& e) {
        throw std::runtime_error("simulated Mac: " + machineFile().string() + ": " + e.what());
    }
    seen_ = identityOfFile();
    lastPersisted_ = machine_.updatedAt;
}

SimulatedMac::Now SimulatedMac::current() {
    std::lock_guard guard(mutex_);
    refreshLocked(clock_->now());
    return nowLocked();
}

void SimulatedMac::refreshLocked(WallTime now) {
    reloadIfChangedLocked(now);
    SimulatedBatteryModel::advance(machine_, chargeControlLocked(), now);
    if (!readOnly_ && now - lastPersisted_ >= persistInterval) persistLocked(now);
}

void SimulatedMac::reloadIfChangedLocked(WallTime now) {
    if (identityOfFile() == seen_) return;
    if (readOnly_) {
        loadLocked(now);
        return;
    }
    std::string error;
    auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!lock) {
        log_.error("machine file changed but cannot be locked: {}", error);
        return;
    }
    loadLocked(now);
}

// Takes the machine from the file; the caller holds the file lock. A missing file is written
// anew from the present state; a file that does not parse is logged once and left alone.
bool SimulatedMac::loadLocked(WallTime now) {
    const auto identity = identityOfFile();
    if (!identity.exists && readOnly_) {
        seen_ = identity;
        log_.notice("machine file is gone; going on with the present machine");
        return false;
    }
    if (!identity.exists) {
        log_.notice("machine file is gone; writing the present machine again");
        if (auto failure = writeLocked()) log_.error("cannot write the machine file: {}", *failure);
        return false;
    }
    seen_ = identity;
    auto text = readMachineText();
    try {
        if (!text) throw std::runtime_error("cannot read the file");
        machine_ = SimulatedMachine::fromJson(nlohmann::json::parse(*text), now);
    } catch (const std::exception& e) {
        log_.error("machine file ignored, keeping the last good machine: {}", e.what());
        return false;
    }
    lastPersisted_ = machine_.updatedAt;
    return true;
}

void SimulatedMac::persistLocked(WallTime now) {
    // Even a failed write waits for the next interval rather than retrying on every read.
    lastPersisted_ = now;
    std::string error;
    auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!lock) {
        log_.error("cannot lock the machine file: {}", error);
        return;
    }
    if (identityOfFile() != seen_) {
        // Someone wrote since we read: their state wins, advanced to our present.
        if (loadLocked(now)) SimulatedBatteryModel::advance(machine_, chargeControlLocked(), now);
        return;
    }
    if (auto failure = writeLocked()) log_.error("cannot write the machine file: {}", *failure);
}

std::optional<std::string> SimulatedMac::writeLocked() {
    if (auto failure = writeFileAtomically(machineFile(), machine_.toJson().dump(2) + "\n", fileMode)) {
        return failure;
    }
    seen_ = identityOfFile();
    return std::nullopt;
}

void SimulatedMac::update(const std::function<void(SimulatedMachine&)>& change) {
    if (readOnly_) throw std::logic_error("simulated Mac: " + directory_.string() + " is open read-only");
    {
        std::lock_guard guard(mutex_);
        const WallTime now = clock_->now();
        std::string error;
        auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
        if (!lock) throw std::runtime_error("simulated Mac: " + error);
        if (identityOfFile() != seen_) loadLocked(now);
        SimulatedBatteryModel::advance(machine_, chargeControlLocked(), now);
        SimulatedMachine changed = machine_;
        change(changed);
        // A round trip through the file format validates the change before anything is written.
        changed = SimulatedMachine::fromJson(changed.toJson(), now);
        changed.updatedAt = now;
        std::swap(machine_, changed);
        if (auto failure = writeLocked()) {
            std::swap(machine_, changed);
            throw std::runtime_error("simulated Mac: " + *failure);
        }
        lastPersisted_ = now;
    }
    checkForChanges();
}

void SimulatedMac::setChargeControlSource(std::function<SimulatedChargeControl()> source) {
    std::lock_guard guard(mutex_);
    chargeControlSource_ = std::move(source);
}

SimulatedChargeControl SimulatedMac::chargeControlLocked() const {
    return chargeControlSource_ ? chargeControlSource_() : SimulatedChargeControl{};
}

SimulatedMac::Now SimulatedMac::nowLocked() const {
    const auto control = chargeControlLocked();
    return {machine_, SimulatedBatteryModel::reading(machine_, control), control};
}

SimulatedMac::PowerSourceSituation SimulatedMac::situationOf(const Now& now) {
    const auto& r = now.battery;
    return {now.machine.battery.installed, r.externalConnected, r.isCharging, r.fullyCharged,
            clampedRoundedInteger<std::int64_t>(r.percent)};
}

Subscription SimulatedMac::observePowerSourceChanges(std::function<void()> onChange) {
    auto subscription = powerSourcesChanged_.connect([onChange = std::move(onChange)] { onChange(); });
    bool startWatch = false;
    {
        std::lock_guard guard(mutex_);
        refreshLocked(clock_->now());
        if (!lastSituation_) lastSituation_ = situationOf(nowLocked());
        startWatch = !std::exchange(watching_, true);
    }
    if (startWatch) scheduleWatch();
    return subscription;
}

void SimulatedMac::scheduleWatch() {
    std::weak_ptr<SimulatedMac> weak = weak_from_this();
    clock_->callAfter(watchInterval, [weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            // Checked under the lock that observePowerSourceChanges() takes after connecting,
            // so a new observer either sees the watch running or starts it again.
            std::lock_guard guard(self->mutex_);
            if (self->powerSourcesChanged_.connectionCount() == 0) {
                self->watching_ = false;
                self->lastSituation_.reset();
                return;
            }
        }
        self->checkForChanges();
        self->scheduleWatch();
    });
}

void SimulatedMac::checkForChanges() {
    bool changed = false;
    {
        std::lock_guard guard(mutex_);
        if (!lastSituation_) return;
        refreshLocked(clock_->now());
        const auto situation = situationOf(nowLocked());
        changed = situation != *lastSituation_;
        lastSituation_ = situation;
    }
    if (changed) powerSourcesChanged_.emit();
}

}  // namespace pelmox
