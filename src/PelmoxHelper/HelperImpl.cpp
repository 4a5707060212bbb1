#include "PelmoxHelper/HelperImpl.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "PelmoxHelper/SMCKeyTable.h"

namespace pelmox {
namespace {

// Other threads (queues, the clock's timer) still run when the helper ends, so static
// destructors must not run under them; the state file is already durable and the log file is
// written line by line.
void exitWithoutStaticDestructors(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

void requireDependencies(const HelperImpl::Dependencies& d) {
    const char* missing = nullptr;
    if (!d.smc) missing = "smc";
    else if (d.stateDirectory.empty()) missing = "stateDirectory";
    else if (!d.powerAssertions) missing = "powerAssertions";
    else if (!d.sleepSetting) missing = "sleepSetting";
    else if (!d.registry) missing = "registry";
    else if (!d.powerSources) missing = "powerSources";
    if (missing) throw std::invalid_argument(std::string("HelperImpl needs ") + missing);
}

HelperState bootState(HelperState stored, std::optional<std::string> version) {
    // A top-up loop and an abort banner never outlive the process that had them.
    stored.lastDischargeAbortReason.reset();
    stored.lastDischargeAbortAt.reset();
    stored.topUpActive = false;
    stored.helperVersion = std::move(version);
    return stored;
}

}  // namespace

std::shared_ptr<HelperImpl> HelperImpl::create(Dependencies dependencies) {
    requireDependencies(dependencies);
    auto powerEvents = dependencies.powerEvents;
    auto helper = std::make_shared<HelperImpl>(Passkey{}, std::move(dependencies));
    const MonotonicTime start = helper->clock_->monotonicNow();
    helper->smcQueue_.sync([&] {
        std::lock_guard lock(helper->capabilitiesLock_);
        helper->cachedCapabilities_ = helper->composedCapabilities();
    });
    // Queued before anything a client can send, so it runs first.
    std::weak_ptr<HelperImpl> weak = helper;
    helper->smcQueue_.async([weak] {
        if (auto self = weak.lock()) self->recoverFromCrash();
    });
    helper->noClientSince(start);
    if (powerEvents) {
        std::weak_ptr<HelperImpl> observed = helper;
        helper->powerObserver_ = std::make_unique<SystemPowerObserver>(
            std::move(powerEvents),
            [observed] {
                if (auto self = observed.lock()) self->flushPreSleepPause();
            },
            [observed] {
                if (auto self = observed.lock()) self->evaluateOnWake();
            });
        helper->powerObserver_->start();
    }
    return helper;
}

HelperImpl::HelperImpl(Passkey, Dependencies d)
    : clock_(d.clock ? d.clock : Clock::system()),
      smcQueue_(smcQueueLabel, clock_),
      writer_(d.smc),
      nativeChargeBackend_(d.smartCharge ? PowerUIChargeBackend::create(*d.smartCharge) : nullptr),
      persistence_(d.stateDirectory, d.persistenceOptions),
      pmAssertions_(d.powerAssertions),
      clamshellSleep_(d.sleepSetting),
      registry_(std::move(d.registry)),
      powerSources_(std::move(d.powerSources)),
      lidState_(std::move(d.lidState)),
      exitProcess_(d.exitProcess ? std::move(d.exitProcess) : exitWithoutStaticDestructors),
      processID_(d.processID != 0 ? d.processID : static_cast<std::int32_t>(::getpid())),
      clientReleaseDelay_(d.clientReleaseDelay) {
    auto stored = HelperPersistence::LoadResult::Case::missing;
    state_ = bootState(persistence_.read(&stored), std::move(d.helperVersion));
    stateFileLoadedAtBoot_ = stored == HelperPersistence::LoadResult::Case::loaded;
    log_.notice("HelperImpl boot pid={} limit={}", processID_, state_.chargeLimit);
}

HelperImpl::~HelperImpl() {
    pollingTimer_.reset();
    clientReleaseTimer_.reset();
    leftOverReleaseTimer_.reset();
}

// Repairs what a run that ended without shutdown left engaged. Charging itself stays as it
// was until enforcement runs again or the no-client timer returns it to the system.
void HelperImpl::recoverFromCrash() {
    const HelperState snapshot = currentStateSnapshot();
    if (snapshot.forceDischargeActive) {
        log_.notice("crash-recovery: clearing stuck discharge keys from previous run");
    }
    // Always, not only when the state says so: a state file lost with the crash must not leave
    // the battery draining on the adapter.
    writeDischargeOff(currentCapabilities());
    if (snapshot.forceDischargeActive) mutateState([](HelperState& s) { s.forceDischargeActive = false; });
    // Only a setting the helper knows it owns is turned off; without the record it may be
    // someone else's.
    if (snapshot.sleepDisabledByPelmox) {
        log_.notice("crash-recovery: clearing SleepDisabled set by previous run");
        clamshellSleep_.disable();
        mutateState([](HelperState& s) { s.sleepDisabledByPelmox = false; });
    }
    persistCurrentState();
    noteLeftOverBlock();
}

HelperState HelperImpl::currentStateSnapshot() const {
    std::lock_guard lock(stateLock_);
    return state_;
}

void HelperImpl::mutateState(const std::function<void(HelperState&)>& change) {
    std::lock_guard lock(stateLock_);
    change(state_);
}

void HelperImpl::persistCurrentState() {
    const HelperState snapshot = currentStateSnapshot();
    try {
        persistence_.write(snapshot);
    } catch (const HelperPersistence::PersistenceError& error) {
        log_.fault("persistence.write failed: {}", error.description());
        if (error.kind() == HelperPersistence::PersistenceError::Case::rename) revertToDurableState();
    } catch (const std::exception& error) {
        log_.fault("persistence.write failed: {}", error.what());
    }
}

// After a failed rename the file still holds the last durable state; memory follows it, and
// the hardware follows memory where a discharge is concerned.
void HelperImpl::revertToDurableState() {
    const HelperState durable = persistence_.read();
    {
        std::lock_guard lock(stateLock_);
        state_ = durable;
    }
    log_.notice("persistence rename failure — reverted in-memory state to last durable snapshot");
    if (durable.forceDischargeActive) return;
    writeDischargeOff(currentCapabilities());
    releaseDischargeAssertion();
    disarmClamshellKeepAwake();
    dischargeMinCapacitySeen_.reset();
}

HelperCapabilities HelperImpl::composedCapabilities() {
    HelperCapabilities capabilities = writer_.probeCapabilities();
    capabilities.nativeCharging = nativeChargeBackend_ != nullptr;
    return capabilities;
}

HelperCapabilities HelperImpl::currentCapabilities() {
    std::lock_guard lock(capabilitiesLock_);
    if (!cachedCapabilities_) cachedCapabilities_ = composedCapabilities();
    return *cachedCapabilities_;
}

std::uint64_t HelperImpl::bumpTopOffGeneration() {
    std::lock_guard lock(topOffGenerationLock_);
    return ++topOffGeneration_;
}

HelperDate HelperImpl::nowDate() const { return HelperDate::fromWallTime(clock_->now()); }

void HelperImpl::stopPollingLoop() {
    if (!pollingTimer_) return;
    pollingTimer_->cancel();
    pollingTimer_.reset();
}

void HelperImpl::disarmClamshellKeepAwake() {
    clamshellClosedAt_.reset();
    if (!clamshellKeepAwakeArmed_) return;
    clamshellKeepAwakeArmed_ = false;
    if (!currentStateSnapshot().sleepDisabledByPelmox) {
        log_.notice("clamshell keep-awake DISARMED (SleepDisabled left as found — set externally)");
        return;
    }
    clamshellSleep_.disable();
    mutateState([](HelperState& s) { s.sleepDisabledByPelmox = false; });
    persistCurrentState();
    log_.notice("clamshell keep-awake DISARMED");
}

void HelperImpl::releaseDischargeAssertion() {
    if (!dischargeAssertionID_) return;
    pmAssertions_.release(*dischargeAssertionID_);
    dischargeAssertionID_.reset();
}

}  // namespace pelmox
