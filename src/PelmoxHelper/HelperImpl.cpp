/*
 * Turns each client request into work on one serial queue and brings the charging hardware back to
 * neutral when the process ends. A request enters through handle(), which wraps the reply for its
 * verb. State-changing verbs log the caller and refuse bad arguments on the calling thread, then
 * pass a block to enqueue(), where charge_, discharge_, topUp_ or clamshell_ does the work. Blocks
 * on that queue run one after another, so multi-step sequences need no lock. The clear, reset and
 * shutdown paths share an order: end whatever could engage a hold again, write the hardware, then
 * record and persist the state.
 */
#include "PelmoxHelper/HelperImpl.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "Platform/Concurrency/DispatchGroup.h"

namespace pelmox {
namespace {

// Other threads (queues, the clock's timer) still run when the helper ends, so static
// destructors must not run under them; the state file is already durable and the log file is
// written line by line.
void exitWithoutStaticDestructors(int status) {
    // _Exit need not flush stdio buffers, so buffered output is pushed out first or it could be
    // lost.
    std::fflush(nullptr);
    std::_Exit(status);
}

// Stops at the first gap, so the exception names one dependency even when several are absent. The
// clock, smartCharge, lidState and powerEvents may be null and are not checked.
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

}  // namespace

std::shared_ptr<HelperImpl> HelperImpl::create(Dependencies dependencies) {
    requireDependencies(dependencies);
    // Copied out before the move below, because the constructor does not keep powerEvents and it
    // is needed again at the end of the boot.
    auto powerEvents = dependencies.powerEvents;
    auto helper = std::make_shared<HelperImpl>(Passkey{}, std::move(dependencies));
    // Has to follow make_shared: while the constructor runs, no shared_ptr owns the helper yet, so
    // there is nothing to bind to.
    helper->context_.bind(helper);
    // Taken before the probe so that a slow controller does not lengthen the release delay. With
    // the default 30 s and a probe of 2 s, 28 s are left when create() goes on.
    const MonotonicTime start = helper->context_.clock->monotonicNow();
    // Runs on the SMC queue like other hardware access, but synchronously, so the capabilities
    // have been probed before any caller gets the helper.
    helper->context_.queue.sync([&] { helper->keys_.probe(); });
    // Queued before anything a client can send, so it runs first.
    helper->context_.async([raw = helper.get()] { raw->recoverFromCrash(); });
    helper->noClientSince(start);
    if (powerEvents) helper->sleepWake_.observe(std::move(powerEvents));
    return helper;
}

// Members are built in the order the header declares them, whatever the order here; topUps_ is not
// listed and is default-constructed before the parts that take it. The callbacks given to store_,
// charge_ and discharge_ reach parts that are built later, so they must not be called until
// construction is over.
HelperImpl::HelperImpl(Passkey, Dependencies d)
    : context_(d.clock),
      keys_(context_.log, d.smc, d.smartCharge),
      store_(context_.log, d.stateDirectory, d.persistenceOptions, std::move(d.helperVersion),
             [this](const HelperState& durable) { discharge_.followRevertedState(durable); }),
      sensors_(std::move(d.registry), std::move(d.powerSources), std::move(d.lidState)),
      clamshell_(context_.log, store_, d.sleepSetting),
      leftOver_(context_, store_, keys_),
      charge_(context_, store_, keys_, sensors_, leftOver_, topUps_,
              [this](std::int64_t target) { discharge_.watchdogTick(target); }),
      discharge_(context_, store_, keys_, sensors_, clamshell_, charge_, topUps_, d.powerAssertions,
                 [this] { clients_.dischargeStoppedByItself(); }),
      topUp_(context_, store_, keys_, sensors_, clamshell_, discharge_, charge_, leftOver_, topUps_),
      clients_(context_, store_, keys_, clamshell_, charge_, discharge_, topUp_, topUps_, leftOver_,
               d.clientReleaseDelay),
      sleepWake_(context_, store_, keys_, sensors_, charge_, discharge_),
      exitProcess_(d.exitProcess ? std::move(d.exitProcess) : exitWithoutStaticDestructors),
      processID_(d.processID != 0 ? d.processID : static_cast<std::int32_t>(::getpid())) {
    context_.log.notice("HelperImpl boot pid={} limit={}", processID_, store_.snapshot().chargeLimit);
}

// Repairs what a run that ended without shutdown left engaged. Charging itself stays as it
// was until enforcement runs again or the no-client timer returns it to the system.
void HelperImpl::recoverFromCrash() {
    // One snapshot serves both recoveries, so the second still sees what the earlier run recorded
    // even if the first has changed the stored state.
    const HelperState stored = store_.snapshot();
    discharge_.recoverFromCrash(stored);
    clamshell_.recoverFromCrash(stored);
    store_.persist();
    leftOver_.note();
}

// --- Verbs ---

void HelperImpl::ping(const PIDReply& reply) { reply(static_cast<std::uint64_t>(processID_)); }

void HelperImpl::capabilities(const DataReply& reply) {
    nlohmann::json data;
    try {
        // Only the conversion is inside the try. The reply is sent after it, so an exception from
        // the callback cannot lead to a second answer.
        data = currentCapabilities().toJson();
    } catch (const std::exception&) {
        data = nullptr;
    }
    reply(std::move(data));
}

// Reads the store without going through the queue, so a command that is still waiting there does
// not show in the answer.
void HelperImpl::getState(const DataReply& reply) { reply(currentStateSnapshot().wireJson()); }

void HelperImpl::setChargeLimit(std::uint8_t percent, SuccessReply reply, const CallerIdentity& caller) {
    logCommand("setChargeLimit(" + std::to_string(percent) + ")", caller);
    try {
        // The range check reports by throwing. A refused percent never reaches the queue, so the
        // stored limit and a running loop stay untouched.
        SMCWriter::validateChargeLimitPercent(percent);
    } catch (const SMCWriterError&) {
        reply(false, helperError(PelmoxHelperError::codeOutOfRange,
                                 "Charge limit must be between 20 and 100 (got " + std::to_string(percent) + ")."));
        return;
    }
    enqueue(std::move(reply), [percent](HelperImpl& self, const SuccessReply& reply) {
        self.charge_.setLimit(percent, reply);
    });
}

void HelperImpl::setSailingBand(std::uint8_t band, SuccessReply reply, const CallerIdentity& caller) {
    logCommand("setSailingBand(" + std::to_string(band) + ")", caller);
    // 1 and 20 pass, 0 and 21 are refused here before anything is queued.
    if (band < 1 || band > 20) {
        reply(false, helperError(PelmoxHelperError::codeOutOfRange,
                                 "Sailing band must be between 1 and 20 (got " + std::to_string(band) + ")."));
        return;
    }
    enqueue(std::move(reply), [band](HelperImpl& self, const SuccessReply& reply) {
        self.charge_.setSailingBand(band);
        // setSailingBand is not handed the reply, unlike setLimit above, so success is answered
        // here once it returns.
        reply(true, std::nullopt);
    });
}

void HelperImpl::clearChargeLimit(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("clearChargeLimit", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.clearChargeLimitOnQueue(reply); });
}

// Only the resume write is reported; clearing the discharge keys is best effort. The number
// stays stored, but no limit counts as set until a client sets one again, so no later connect
// arms it.
void HelperImpl::clearChargeLimitOnQueue(const SuccessReply& reply) {
    // Top-up and loop end before charging is resumed; a loop left running could pause charging
    // again at its next tick.
    topUps_.supersede();
    charge_.stop();
    clamshell_.disarm();
    const HelperCapabilities caps = keys_.capabilities();
    // Holds an error when the write failed and is empty on success. The remaining steps run either
    // way.
    const auto resumed = charge_.writeResume(caps);
    keys_.writeDischargeOff(caps);
    discharge_.releaseAssertion();
    leftOver_.settle();
    const HelperDate now = context_.nowDate();
    // Clearing a limit of 80 leaves chargeLimit at 80 and turns only chargeLimitSet off. This is
    // recorded even when the resume write failed, so a failure reply does not mean that the limit
    // is still set.
    store_.mutate([&](HelperState& s) {
        s.chargeLimitSet = false;
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.lastWriteAt = now;
        s.topUpActive = false;
    });
    store_.persist();
    if (resumed) {
        reply(false, resumed->helperError());
        return;
    }
    reply(true, std::nullopt);
}

void HelperImpl::forceDischarge(bool enabled, SuccessReply reply, const CallerIdentity& caller) {
    logCommand(std::string("forceDischarge(") + (enabled ? "1" : "0") + ")", caller);
    enqueue(std::move(reply), [enabled](HelperImpl& self, const SuccessReply& reply) {
        if (enabled) {
            self.discharge_.start(reply);
        } else {
            // A stop asked for by the client takes this path; a discharge that ends on its own is
            // reported to clients_ through the callback wired in the constructor.
            self.discharge_.stopByUser(reply);
        }
    });
}

void HelperImpl::setClamshellKeepAwake(bool armed, SuccessReply reply, const CallerIdentity& caller) {
    logCommand(std::string("setClamshellKeepAwake(") + (armed ? "1" : "0") + ")", caller);
    enqueue(std::move(reply), [armed](HelperImpl& self, const SuccessReply& reply) {
        if (armed) {
            self.clamshell_.arm(reply);
            return;
        }
        // Disarming goes through discharge_, not straight to clamshell_, while arming is answered
        // by clamshell_ itself.
        self.discharge_.disarmKeepAwake();
        reply(true, std::nullopt);
    });
}

void HelperImpl::releaseLimitUntilFullThenRestore(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("releaseLimitUntilFullThenRestore", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.topUp_.start(reply); });
}

void HelperImpl::cancelTopUp(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("cancelTopUp", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.topUp_.cancel(reply); });
}

void HelperImpl::resetAllSMCKeys(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("resetAllSMCKeys", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.resetAllSMCKeysOnQueue(reply); });
}

// Every step runs whatever happens before it; a failed write to an existing key (or of the
// native limit) is reported instead of success.
void HelperImpl::resetAllSMCKeysOnQueue(const SuccessReply& reply) {
    topUps_.supersede();
    charge_.stop();
    // Both writes run before either result is looked at, so a failed key does not keep the native
    // limit from being restored. If both fail, the key's error is the one reported.
    auto failure = keys_.writeNeutralKeys(true);
    auto nativeFailure = keys_.restoreNativeLimit(true);
    if (!failure) failure = nativeFailure;
    leftOver_.settle();
    clamshell_.disarm();
    releaseAllAndRecord();
    if (!failure) {
        reply(true, std::nullopt);
        return;
    }
    HelperErrorInfo error = helperError(PelmoxHelperError::codeSMCWriteFailed, failure->description());
    // The raw SMC result is copied for a failed write only; other kinds of failure are described
    // by the text alone.
    if (failure->kind() == SMCWriterError::Case::writeFailed) error.smcResult = failure->smcResult();
    reply(false, std::move(error));
}

void HelperImpl::quit() {
    context_.log.notice("quit() received pid={}", processID_);
    shutdownGracefully();
}

void HelperImpl::handle(const HelperRequest& request, RequestReply reply, const CallerIdentity& caller) {
    // The id is copied because most verbs answer later from the queue, when the request reference
    // may no longer be valid.
    const std::uint64_t id = request.id;
    auto success = [id, reply](bool ok, std::optional<HelperErrorInfo> error) {
        if (ok) {
            reply(HelperReply::succeeded(id));
            return;
        }
        // Only a helper that is already gone answers failure without an error.
        reply(HelperReply::failed(id, error ? std::move(*error)
                                            : helperError(PelmoxHelperError::codeUnsupportedCapability,
                                                          "The helper is shutting down.")));
    };
    auto data = [id, reply](nlohmann::json value) { reply(HelperReply::withData(id, std::move(value))); };
    // There is no default case, so a new HelperMethod needs its own case here to be run and
    // answered.
    switch (request.method) {
        case HelperMethod::ping: return ping([id, reply](std::uint64_t pid) { reply(HelperReply::pid(id, pid)); });
        case HelperMethod::capabilities: return capabilities(data);
        case HelperMethod::setChargeLimit: return setChargeLimit(request.percent, success, caller);
        case HelperMethod::clearChargeLimit: return clearChargeLimit(success, caller);
        case HelperMethod::forceDischarge: return forceDischarge(request.flag, success, caller);
        case HelperMethod::setClamshellKeepAwake: return setClamshellKeepAwake(request.flag, success, caller);
        case HelperMethod::releaseLimitUntilFullThenRestore: return releaseLimitUntilFullThenRestore(success, caller);
        case HelperMethod::cancelTopUp: return cancelTopUp(success, caller);
        case HelperMethod::getState: return getState(data);
        case HelperMethod::resetAllSMCKeys: return resetAllSMCKeys(success, caller);
        case HelperMethod::quit: return quit();
        case HelperMethod::setSailingBand: return setSailingBand(request.percent, success, caller);
    }
}

// --- Clients ---

void HelperImpl::clientDidConnect() {
    // Counted on the queue, so connects and disconnects take effect in order with the commands
    // around them.
    context_.async([this] { clients_.connected(); });
}

void HelperImpl::clientDidDisconnect() {
    context_.async([this] { clients_.disconnected(); });
}

void HelperImpl::noClientSince(MonotonicTime start) {
    context_.async([this, start] { clients_.noClientSince(start); });
}

// --- Ending ---

void HelperImpl::abortSignalReceived() {
    Logger("com.pelmox.app.helper", "Boot").fault("SIGABRT — running shutdownGracefully before exit");
    shutdownGracefully();
}

void HelperImpl::shutdownGracefully() {
    context_.log.notice("shutdownGracefully — restoring SMC before exit");
    // Waiting here for a block queued behind the current one could not succeed: the queue would be
    // blocked by its own wait until the timeout. The restore therefore runs inline.
    if (context_.queue.isCurrent()) {
        restoreForShutdown();
        exitProcess_(0);
        return;
    }
    DispatchGroup group;
    group.enter();
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    // The group is left even when the helper is already gone, so the waiting thread is released as
    // soon as the block has run.
    const bool queued = context_.queue.weakRef().async([weak, group]() mutable {
        if (auto self = weak.lock()) self->restoreForShutdown();
        group.leave();
    });
    // Balances enter() when the queue took no block; without it the wait would last the full 500
    // ms for nothing.
    if (!queued) group.leave();
    // An unfinished restore is left to the next boot's crash recovery.
    group.wait(*context_.clock, shutdownTimeout);
    exitProcess_(0);
}

// The stored limit and band stay, so the next run knows them.
void HelperImpl::restoreForShutdown() {
    // Runs on the SMC queue. Write failures are not reported, since no client is waiting for an
    // answer. chargeLimitSet also stays as it was, in contrast to clearChargeLimitOnQueue.
    topUps_.supersede();
    charge_.stop();
    clamshell_.disarm();
    keys_.writeNeutralKeys(false);
    keys_.restoreNativeLimit(false);
    releaseAllAndRecord();
}

// The end of a reset and of a shutdown: no assertion held, and no discharge, heat pause or
// top-up recorded.
void HelperImpl::releaseAllAndRecord() {
    discharge_.releaseAssertion();
    discharge_.releaseAllAssertions();
    const HelperDate now = context_.nowDate();
    store_.mutate([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.lastWriteAt = now;
        s.topUpActive = false;
    });
    // Without this write the file could still show a discharge or top-up as active, and the next
    // boot would start its recovery from that.
    store_.persist();
}

// --- Plumbing ---

void HelperImpl::enqueue(SuccessReply reply, std::function<void(HelperImpl&, const SuccessReply&)> work) {
    // Held weakly so that waiting work does not keep the helper alive; the lock inside the block
    // then keeps it alive while the work runs. The work must send the reply itself. A failure
    // without an error, sent when the helper is gone, is turned into a shutting-down message by
    // handle().
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    context_.queue.async([weak, reply = std::move(reply), work = std::move(work)] {
        auto self = weak.lock();
        if (!self) {
            reply(false, std::nullopt);
            return;
        }
        work(*self, reply);
    });
}

// Called before arguments are checked, so refused commands are logged as well.
void HelperImpl::logCommand(const std::string& command, const CallerIdentity& caller) const {
    // Without a peer the helper's own process id stands in.
    const std::int32_t pid = caller.pid != 0 ? caller.pid : processID_;
    context_.log.notice("{} pid={} signingID={} team={} cdHash={}", command, pid, caller.signingID, caller.teamID,
                        caller.cdHashHex);
}

}  // namespace pelmox
