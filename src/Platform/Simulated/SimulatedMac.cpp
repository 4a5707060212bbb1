#include "Platform/Simulated/SimulatedMac.h"

#include <fcntl.h>

#include <stdexcept>
#include <system_error>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Simulated/SimulatedMoment.h"
#include "Platform/Simulated/SimulatedSmcChargeControl.h"

namespace pelmox {
namespace {

using nlohmann::json;

constexpr auto lockTimeout = std::chrono::seconds(2);
constexpr mode_t fileMode = 0600;
constexpr mode_t directoryMode = 0700;

// An edit by hand keeps the "updatedAt" it found (or drops it); another process's write-back
// brings its own.
bool isEditOf(const json& document, const json& written) {
    const auto edited = document.find("updatedAt");
    if (edited == document.end()) return true;
    const auto before = written.find("updatedAt");
    return before != written.end() && *edited == *before;
}

}  // namespace

std::shared_ptr<SimulatedMac> SimulatedMac::open(const std::filesystem::path& directory,
                                                 std::shared_ptr<Clock> clock, Options options) {
    if (options.readOnly) {
        std::error_code error;
        if (!std::filesystem::is_directory(directory, error)) {
            throw std::runtime_error("simulated Mac: " + directory.string() + " is not a directory");
        }
    } else if (auto error = ensurePrivateDirectory(directory, directoryMode)) {
        throw std::runtime_error("simulated Mac: " + *error);
    }
    auto mac = std::make_shared<SimulatedMac>(Passkey{}, directory, std::move(clock), std::move(options));
    mac->initialLoad();
    auto smc = std::make_shared<SimulatedSmcChargeControl>(mac->controllerDirectory());
    mac->setChargeControlSource([smc] { return smc->current(); });
    std::lock_guard guard(mac->mutex_);
    mac->controlFromWatchedFiles_ = true;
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
      readOnly_(options.readOnly),
      watchMode_(options.watchMode),
      filesWatch_(DirectoryWatch::shared(directory_ == controllerDirectory_
                                             ? std::vector{directory_}
                                             : std::vector{directory_, controllerDirectory_})),
      fileQueue_("com.pelmox.sim.machine", clock_) {}

SimulatedMac::~SimulatedMac() = default;

FileIdentity SimulatedMac::identityOfFile() const {
    if (!readOnly_) return FileIdentity::of(machineFile());
    // A read-only reader takes only a plain file: not a link, nor a pipe that would block it.
    const auto identity = FileIdentity::of(machineFile(), FileIdentity::Links::notFollowed);
    return identity.regular ? identity : FileIdentity{};
}

// A read-only reader neither locks nor writes, nor follows a link: the file is replaced
// atomically, so every read sees a whole machine.
json SimulatedMac::readMachineDocument() const {
    if (!readOnly_) return SimulatedMachine::readDocument(machineFile());
    const auto text = readFileAt(AT_FDCWD, machineFile().string());
    if (!text) throw std::runtime_error("cannot read " + machineFile().string());
    return SimulatedMachine::parseDocument(*text);
}

bool SimulatedMac::fileChangedOnDisk() const {
    const auto identity = identityOfFile();
    std::lock_guard guard(mutex_);
    return identity != seen_;
}

// Where the kernel watches the folders and the last look took in a plain file, the file is
// looked at again only after something in them changed. The count is taken before the look, so
// a change during it is looked at next time.
bool SimulatedMac::fileChangedSinceLook() {
    const std::uint64_t changes = filesWatch_->changes(SimulatedMoment::current());
    {
        std::lock_guard guard(mutex_);
        if (fileSettled_ && lookFoundFileAsSeen_ && changes == changesAtLastLook_) return false;
    }
    const bool changed = fileChangedOnDisk();
    std::lock_guard guard(mutex_);
    changesAtLastLook_ = changes;
    lookFoundFileAsSeen_ = !changed;
    return changed;
}

void SimulatedMac::initialLoad() {
    std::string error;
    std::optional<FileLock> lock;
    if (!readOnly_) lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!readOnly_ && !lock) throw std::runtime_error("simulated Mac: " + error);
    const WallTime now = clock_->now();
    if (!identityOfFile().exists && readOnly_) {
        std::lock_guard guard(mutex_);
        machine_ = SimulatedMachine::defaults(now);
        lastPersisted_ = now;
        return;
    }
    if (!identityOfFile().exists) {
        if (auto failure = writeDocument(SimulatedMachine::defaults(now).toJson(), FileDurability::synced)) {
            throw std::runtime_error("simulated Mac: " + *failure);
        }
    }
    try {
        auto document = readMachineDocument();
        auto machine = SimulatedMachine::fromJson(document, now);
        std::lock_guard guard(mutex_);
        machine_ = std::move(machine);
        written_ = std::move(document);
        seen_ = identityOfFile();
        lastPersisted_ = machine_.updatedAt;
    } catch (const std::exception& e) {
        throw std::runtime_error("simulated Mac: " + machineFile().string() + ": " + e.what());
    }
}

// --- Readers

std::shared_ptr<const SimulatedMac::Now> SimulatedMac::current() {
    const auto moment = SimulatedMoment::current();
    if (moment != 0) {
        std::lock_guard guard(mutex_);
        if (moment == readingMoment_) return momentReading_;
    }
    auto reading = readAfresh();
    if (moment != 0) {
        std::lock_guard guard(mutex_);
        readingMoment_ = moment;
        momentReading_ = reading;
    }
    return reading;
}

std::shared_ptr<const SimulatedMac::Now> SimulatedMac::readAfresh() {
    const auto control = askChargeControl();
    const bool fileChanged = fileChangedSinceLook();
    if (!fileChanged) {
        std::lock_guard guard(mutex_);
        if (presentHoldsLocked(control, clock_->now())) return present_;
    }
    if (fileChanged) {
        fileQueue_.sync([this] {
            lookAtFile();
            announceSituationIfChanged(askChargeControl());
        });
    }
    std::lock_guard guard(mutex_);
    queueFileWorkIfPersistDueLocked(advanceLocked(control));
    return presentLocked();
}

SimulatedChargeControl SimulatedMac::askChargeControl() const {
    std::function<SimulatedChargeControl()> source;
    {
        std::lock_guard guard(mutex_);
        source = chargeControlSource_;
    }
    return source ? source() : SimulatedChargeControl{};
}

void SimulatedMac::setChargeControlSource(std::function<SimulatedChargeControl()> source) {
    {
        std::lock_guard guard(mutex_);
        chargeControlSource_ = std::move(source);
        controlFromWatchedFiles_ = false;
    }
    wakeWatch();  // a control from elsewhere is looked at every second
}

// The clock is read under the lock, so two threads never move the battery backwards.
WallTime SimulatedMac::advanceLocked(const SimulatedChargeControl& control) {
    const WallTime now = clock_->now();
    control_ = control;
    SimulatedBatteryModel::advance(machine_, control, now);
    present_.reset();
    return now;
}

// The last reading is still the present while nothing changed and less than a reading interval
// passed since it was taken.
bool SimulatedMac::presentHoldsLocked(const SimulatedChargeControl& control, WallTime now) const {
    return present_ && control == present_->chargeControl && now >= presentAt_ &&
           now - presentAt_ < readingInterval;
}

// The machine as it is after the last advance, taken once and shared until it changes.
std::shared_ptr<const SimulatedMac::Now> SimulatedMac::presentLocked() {
    if (!present_) {
        present_ = std::make_shared<const Now>(
            Now{machine_, SimulatedBatteryModel::reading(machine_, control_), control_});
        presentAt_ = machine_.updatedAt;
    }
    return present_;
}

bool SimulatedMac::persistDueLocked(WallTime now) const {
    return now < lastPersisted_ || now - lastPersisted_ >= persistInterval;
}

void SimulatedMac::queueFileWorkIfPersistDueLocked(WallTime now) {
    if (readOnly_ || fileBroken_ || !persistDueLocked(now)) return;
    queueFileWorkLocked();
}

void SimulatedMac::queueFileWorkLocked() {
    if (std::exchange(fileWorkQueued_, true)) return;
    fileQueue_.async([this] {
        {
            std::lock_guard guard(mutex_);
            fileWorkQueued_ = false;
        }
        if (!lookAtFile().machineChanged) writeBackIfDue();
        announceSituationIfChanged(askChargeControl());
        // Only a plain file that was taken in as it stands can wait for the directory watch to
        // tell of a change; a missing, linked or unsettled one is looked at again every second.
        const auto plainFile = FileIdentity::of(machineFile(), FileIdentity::Links::notFollowed);
        bool news = false;
        {
            std::lock_guard guard(mutex_);
            const bool settled = plainFile.regular && plainFile == seen_;
            // A sleeping watch must announce the machine, plan again under a new charge control,
            // or start looking every second; other file work wakes nothing, or a file that never
            // settles would keep it busy.
            news = announcedGeneration_ != machineGeneration_ || control_ != plannedWith_ ||
                   (fileSettled_ && !settled);
            fileSettled_ = settled;
        }
        if (news) wakeWatch();
    });
}

// --- The file, on the file queue

SimulatedMac::FileOutcome SimulatedMac::lookAtFile() {
    const auto identity = identityOfFile();
    {
        std::lock_guard guard(mutex_);
        if (identity == seen_) return {};
    }
    if (readOnly_) return reloadReadOnly(identity);
    if (!identity.exists) return restoreMissingFile();
    std::string error;
    auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!lock) {
        reportOnce(lockProblem_, "machine file changed but cannot be locked: " + error);
        return {};
    }
    lockProblem_ = false;
    return reloadUnderFileLock();
}

// Without a lock (see readMachineDocument); a file that is gone cannot be written again, so the
// present machine goes on.
SimulatedMac::FileOutcome SimulatedMac::reloadReadOnly(const FileIdentity& identity) {
    if (identity.exists) return reloadUnderFileLock();
    std::lock_guard guard(mutex_);
    seen_ = identity;
    log_.notice("machine file is gone; going on with the present machine");
    return {};
}

// Takes the machine from the file; the caller holds the file lock (a read-only reader takes
// none). A file that does not parse is logged, remembered as seen and never written over until it
// changes again.
SimulatedMac::FileOutcome SimulatedMac::reloadUnderFileLock() {
    const auto identity = identityOfFile();
    if (!identity.exists) return {};
    const auto control = askChargeControl();
    json document;
    std::optional<SimulatedMachine> fromFile;
    std::string failure;
    try {
        document = readMachineDocument();
        fromFile = SimulatedMachine::fromJson(document, clock_->now());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::lock_guard guard(mutex_);
    if (!fromFile) {
        fileBroken_ = true;
        reportBrokenFileOnceSettledLocked(identity, failure);
        return {};
    }
    seen_ = identity;
    unsettledFailure_.reset();
    fileBroken_ = false;
    const WallTime now = advanceLocked(control);
    if (isEditOf(document, written_)) {
        machine_ = editedMachineLocked(document, std::move(*fromFile), now);
        lastPersisted_ = now;
    } else {
        // Another process's state, advanced from its own "updatedAt".
        machine_ = std::move(*fromFile);
        lastPersisted_ = machine_.updatedAt;
        SimulatedBatteryModel::advance(machine_, control, now);
    }
    written_ = std::move(document);
    ++machineGeneration_;
    return {true};
}

// An editor that empties the file and then writes it lets a look see the file half written: the
// failure is reported only once the file has stayed as it is for half a watch interval. Until
// then the file does not count as seen, so the watch looks at it again every second.
void SimulatedMac::reportBrokenFileOnceSettledLocked(const FileIdentity& identity, const std::string& failure) {
    const WallTime now = clock_->now();
    if (!unsettledFailure_ || unsettledFailure_->identity != identity) {
        unsettledFailure_ = UnsettledFailure{identity, now};
        return;
    }
    if (now - unsettledFailure_->since < std::chrono::milliseconds(watchInterval) / 2) return;
    unsettledFailure_.reset();
    seen_ = identity;
    log_.error("machine file ignored, keeping the last good machine: {}", failure);
}

// The keys a person changed go onto the present machine, so the battery goes on from where it
// is instead of from the file's older state. When that does not make a valid machine, the file
// as it stands applies from now.
SimulatedMachine SimulatedMac::editedMachineLocked(const json& document, SimulatedMachine fromFile, WallTime now) const {
    try {
        json present = machine_.toJson();
        present.patch_inplace(json::diff(written_, document));
        auto edited = SimulatedMachine::fromJson(present, now);
        edited.updatedAt = now;
        return edited;
    } catch (const std::exception&) {
        fromFile.updatedAt = now;
        return fromFile;
    }
}

// A deleted file (or folder) is written again from the present machine; when that fails, once
// logged and tried again quietly at most once a second.
SimulatedMac::FileOutcome SimulatedMac::restoreMissingFile() {
    const WallTime now = clock_->now();
    {
        std::lock_guard guard(mutex_);
        if (lastRestoreAttempt_ && now >= *lastRestoreAttempt_ && now - *lastRestoreAttempt_ < watchInterval) {
            return {};
        }
        lastRestoreAttempt_ = now;
    }
    if (auto error = ensurePrivateDirectory(directory_, directoryMode)) {
        reportOnce(restoreProblem_, "simulated Mac folder is gone and cannot be made again: " + *error);
        return {};
    }
    std::string error;
    auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!lock) {
        reportOnce(restoreProblem_, "machine file is gone and cannot be locked: " + error);
        return {};
    }
    if (identityOfFile().exists) return reloadUnderFileLock();  // someone else wrote it meanwhile
    if (auto failure = writePresentMachine(FileDurability::synced)) {
        reportOnce(restoreProblem_, "machine file is gone and cannot be written again: " + *failure);
        return {};
    }
    restoreProblem_ = false;
    log_.notice("machine file was gone; wrote the present machine to {}", machineFile());
    return {};
}

// The periodic write-back. It keeps the file whole for other processes; a crash loses at most
// one interval of simulated battery, which the next start advances again, so it is not synced
// to disk.
SimulatedMac::FileOutcome SimulatedMac::writeBackIfDue() {
    if (readOnly_ || !identityOfFile().exists) return {};  // restoring it is lookAtFile()'s
    {
        std::lock_guard guard(mutex_);
        if (fileBroken_ || !persistDueLocked(clock_->now())) return {};
    }
    std::string error;
    auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!lock) {
        reportOnce(lockProblem_, "cannot lock the machine file: " + error);
        return {};
    }
    lockProblem_ = false;
    if (fileChangedOnDisk()) {
        // Someone wrote since we read: their state wins, advanced to our present.
        return identityOfFile().exists ? reloadUnderFileLock() : FileOutcome{};
    }
    if (auto failure = writePresentMachine(FileDurability::unsynced)) {
        reportOnce(writeProblem_, "cannot write the machine file: " + *failure);
    } else {
        writeProblem_ = false;
    }
    return {};
}

// The machine as it is now; the caller holds the file lock. Even a failed write waits for the
// next interval rather than being tried again on every read.
std::optional<std::string> SimulatedMac::writePresentMachine(FileDurability durability) {
    const auto control = askChargeControl();
    json document;
    {
        std::lock_guard guard(mutex_);
        lastPersisted_ = advanceLocked(control);
        document = machine_.toJson();
    }
    return writeDocument(std::move(document), durability);
}

std::optional<std::string> SimulatedMac::writeDocument(json document, FileDurability durability) {
    if (auto failure = writeFileAtomically(machineFile(), document.dump(2) + "\n", fileMode, durability)) {
        return failure;
    }
    const auto identity = identityOfFile();
    std::lock_guard guard(mutex_);
    seen_ = identity;
    written_ = std::move(document);
    fileBroken_ = false;
    return std::nullopt;
}

void SimulatedMac::reportOnce(bool& reported, const std::string& message) {
    if (std::exchange(reported, true)) return;
    log_.error("{}", message);
}

void SimulatedMac::settle() {
    fileQueue_.sync([] {});
}

// --- Changes

void SimulatedMac::update(const std::function<void(SimulatedMachine&)>& change) {
    if (readOnly_) throw std::logic_error("simulated Mac: " + directory_.string() + " is open read-only");
    fileQueue_.sync([&] { applyUpdate(change); });
    announceSituationIfChanged(askChargeControl());
    wakeWatch();
}

// On the file queue, under the file lock: the file is written first and the machine changes
// only when that worked. Like the write-back, not synced to disk: the file is replaced whole for
// every reader, and a change lost to a crash of the machine is one of a simulation.
void SimulatedMac::applyUpdate(const std::function<void(SimulatedMachine&)>& change) {
    std::string error;
    auto lock = FileLock::acquire(directory_ / lockFileName, lockTimeout, &error);
    if (!lock) throw std::runtime_error("simulated Mac: " + error);
    if (fileChangedOnDisk() && identityOfFile().exists) reloadUnderFileLock();
    const auto control = askChargeControl();
    SimulatedMachine changed;
    WallTime now;
    bool fileBroken = false;
    {
        std::lock_guard guard(mutex_);
        now = advanceLocked(control);
        changed = machine_;
        fileBroken = fileBroken_;
    }
    change(changed);
    // A round trip through the file format validates the change before anything is written.
    changed = SimulatedMachine::fromJson(changed.toJson(), now);
    changed.updatedAt = now;
    if (fileBroken) keepRejectedFile();
    if (auto failure = writeDocument(changed.toJson(), FileDurability::unsynced)) {
        throw std::runtime_error("simulated Mac: " + *failure);
    }
    std::lock_guard guard(mutex_);
    machine_ = std::move(changed);
    present_.reset();
    lastPersisted_ = now;
    ++machineGeneration_;
}

// A person's file that did not parse is moved aside rather than written over.
void SimulatedMac::keepRejectedFile() {
    const auto kept = directory_ / rejectedFileName;
    std::error_code error;
    std::filesystem::rename(machineFile(), kept, error);
    if (error) {
        throw std::runtime_error("simulated Mac: cannot keep the machine file that did not parse as " +
                                 kept.string() + ": " + error.message());
    }
    log_.notice("the machine file did not parse; kept it as {}", kept);
}

SimulatedSystemState SimulatedMac::systemState() const {
    std::lock_guard guard(mutex_);
    return machine_.system;
}

}  // namespace pelmox
