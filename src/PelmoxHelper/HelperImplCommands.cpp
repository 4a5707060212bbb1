// The helper's read-only commands, the reset, quit and the graceful shutdown, the request
// dispatcher and the error construction shared by every command.

#include <exception>

#include "PelmoxHelper/HelperImpl.h"
#include "PelmoxHelper/SMCKeyTable.h"
#include "Platform/Concurrency/DispatchGroup.h"

namespace pelmox {

// Routes client requests to commands and sends their outcomes back as replies tagged with the
// request id. Reading commands answer straight away, while commands that touch charging are logged
// and then run on smcQueue_ through enqueue. Reset and shutdown share the same neutral writes: the
// polling loop stops first, then keys and native limit are released, assertions dropped and the
// cleared state persisted. They differ in what follows, as reset reports the first failure and
// shutdown exits whatever happened.
void HelperImpl::ping(const PIDReply& reply) { reply(static_cast<std::uint64_t>(processID_)); }

void HelperImpl::capabilities(const DataReply& reply) {
    nlohmann::json data;
    try {
        data = currentCapabilities().toJson();
    } catch (const std::exception&) {
        // An exception is answered with null data, so the client still gets a reply to its
        // request.
        data = nullptr;
    }
    reply(std::move(data));
}

void HelperImpl::getState(const DataReply& reply) { reply(currentStateSnapshot().wireJson()); }

void HelperImpl::resetAllSMCKeys(SuccessReply reply, const CallerIdentity& caller) {
    logCommand("resetAllSMCKeys", caller);
    enqueue(std::move(reply), [](HelperImpl& self, const SuccessReply& reply) { self.resetAllSMCKeysOnQueue(reply); });
}

// Every step runs whatever happens before it; a failed write to an existing key (or of the
// native limit) is reported instead of success.
void HelperImpl::resetAllSMCKeysOnQueue(const SuccessReply& reply) {
    bumpTopOffGeneration();
    // The loop stops before the neutral writes, so that enforcement does not engage again what the
    // reset releases.
    stopPollingLoop();
    WriteResult failure = writeNeutralKeys(true);
    WriteResult nativeFailure = restoreNativeLimit(true);
    // A key failure wins over a native one. If both fail, the reply carries the key error and the
    // native error is only in the log.
    if (!failure) failure = nativeFailure;
    settleLeftOverBlock();
    disarmClamshellKeepAwake();
    releaseDischargeAssertion();
    pmAssertions_.releaseAll();
    const HelperDate now = nowDate();
    // The stored limit is not touched here, so a client that connects later starts the loop again
    // if one is set.
    mutateState([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.lastWriteAt = now;
        s.topUpActive = false;
    });
    persistCurrentState();
    if (!failure) {
        reply(true, std::nullopt);
        return;
    }
    HelperErrorInfo error = makeError(PelmoxHelperError::codeSMCWriteFailed, failure->description());
    // Only a failed write has an SMC result to pass on; a native limit failure, for example, is
    // reported by its message alone.
    if (failure->kind() == SMCWriterError::Case::writeFailed) error.smcResult = failure->smcResult();
    reply(false, std::move(error));
}

// Writes the neutral value of every key of the reset table that this Mac has; returns the
// first failure.
HelperImpl::WriteResult HelperImpl::writeNeutralKeys(bool logFailures) {
    WriteResult first;
    for (const SMCKeyValues& entry : smcKeyTable()) {
        // A key this Mac lacks is skipped and does not count as a failure, since the table also
        // covers keys of other models.
        if (!writer_.readKeyExists(entry.key)) continue;
        WriteResult error = writer_.writeKey(entry.key, entry.release);
        if (!error) continue;
        if (logFailures) log_.error("resetAll: {} failed — {}", entry.key, error->description());
        // The error is moved only after it was logged, and later failures do not replace it.
        if (!first) first = std::move(error);
    }
    return first;
}

HelperImpl::WriteResult HelperImpl::restoreNativeLimit(bool logFailure) {
    // Without a native backend there is nothing to restore, which counts as success.
    if (!nativeChargeBackend_) return std::nullopt;
    try {
        nativeChargeBackend_->setLimit(100);
        return std::nullopt;
    } catch (const PowerUIChargeBackend::BackendError& error) {
        if (logFailure) log_.error("resetAll: native limit restore failed — {}", error.description());
        return SMCWriterError::nativeControlFailed(error.description());
    }
}

void HelperImpl::quit() {
    log_.notice("quit() received pid={}", processID_);
    shutdownGracefully();
}

void HelperImpl::abortSignalReceived() {
    Logger("com.pelmox.app.helper", "Boot").fault("SIGABRT — running shutdownGracefully before exit");
    shutdownGracefully();
}

void HelperImpl::shutdownGracefully() {
    log_.notice("shutdownGracefully — restoring SMC before exit");
    // Already on the queue, the restore runs inline. A block queued from here could not start
    // before this one returns, so the wait below would only run into its timeout.
    if (smcQueue_.isCurrent()) {
        restoreForShutdown();
        exitProcess_(0);
        return;
    }
    DispatchGroup group;
    group.enter();
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    const bool queued = smcQueue_.weakRef().async([weak, group]() mutable {
        if (auto self = weak.lock()) self->restoreForShutdown();
        // Leaves the group even when the object is already gone, so the waiting thread is released
        // without a restore.
        group.leave();
    });
    // A refused block will not run, so the enter is balanced here; otherwise the wait would last
    // the full shutdownTimeout.
    if (!queued) group.leave();
    // An unfinished restore is left to the next boot's crash recovery.
    group.wait(*clock_, shutdownTimeout);
    exitProcess_(0);
}

// The stored limit and band stay, so the next run knows them.
void HelperImpl::restoreForShutdown() {
    bumpTopOffGeneration();
    stopPollingLoop();
    disarmClamshellKeepAwake();
    // Failures are neither logged nor kept: no client waits for an answer and the exit follows in
    // either case.
    writeNeutralKeys(false);
    restoreNativeLimit(false);
    releaseDischargeAssertion();
    pmAssertions_.releaseAll();
    const HelperDate now = nowDate();
    mutateState([&](HelperState& s) {
        s.forceDischargeActive = false;
        s.heatPauseActive = false;
        s.lastWriteAt = now;
        s.topUpActive = false;
    });
    persistCurrentState();
}

void HelperImpl::handle(const HelperRequest& request, RequestReply reply, const CallerIdentity& caller) {
    // Copied because the lambdas below can run on the queue after handle has returned, when the
    // request reference may no longer be valid.
    const std::uint64_t id = request.id;
    auto success = [id, reply](bool ok, std::optional<HelperErrorInfo> error) {
        if (ok) {
            reply(HelperReply::succeeded(id));
            return;
        }
        // Only a helper that is already gone answers failure without an error.
        reply(HelperReply::failed(id, error ? std::move(*error)
                                            : makeError(PelmoxHelperError::codeUnsupportedCapability,
                                                        "The helper is shutting down.")));
    };
    auto data = [id, reply](nlohmann::json value) { reply(HelperReply::withData(id, std::move(value))); };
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
        // No reply is sent for quit; the call ends in exitProcess_.
        case HelperMethod::quit: return quit();
        case HelperMethod::setSailingBand: return setSailingBand(request.percent, success, caller);
    }
}

// The queued block holds the helper weakly, so a waiting command does not keep it alive. If it is
// gone by then, the answer is false without an error, which handle turns into the shutting-down
// message. While work runs, self keeps the helper alive.
void HelperImpl::enqueue(SuccessReply reply, std::function<void(HelperImpl&, const SuccessReply&)> work) {
    std::weak_ptr<HelperImpl> weak = weak_from_this();
    smcQueue_.async([weak, reply = std::move(reply), work = std::move(work)] {
        auto self = weak.lock();
        if (!self) {
            reply(false, std::nullopt);
            return;
        }
        work(*self, reply);
    });
}

// A caller with pid 0 is logged under the helper's own pid; the other identity fields stay as they
// came.
HelperImpl::CallerIdentity HelperImpl::resolvedCaller(const CallerIdentity& caller) const {
    CallerIdentity resolved = caller;
    if (resolved.pid == 0) resolved.pid = processID_;
    return resolved;
}

void HelperImpl::logCommand(const std::string& command, const CallerIdentity& caller) const {
    const CallerIdentity who = resolvedCaller(caller);
    log_.notice("{} pid={} signingID={} team={} cdHash={}", command, who.pid, who.signingID, who.teamID, who.cdHashHex);
}

HelperErrorInfo HelperImpl::makeError(int code, std::string message) {
    HelperErrorInfo error;
    error.code = code;
    error.message = std::move(message);
    return error;
}

HelperErrorInfo HelperImpl::smcNSError(const SMCWriterError& error) { return error.helperError(); }

}  // namespace pelmox
