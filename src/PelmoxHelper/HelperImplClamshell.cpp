// Clamshell keep-awake: a lid-closed discharge is allowed only while "SleepDisabled" keeps the
// Mac awake. The helper turns the setting off again only when it turned it on itself.

#include <string>

#include "PelmoxHelper/HelperImpl.h"

namespace pelmox {

void HelperImpl::setClamshellKeepAwake(bool armed, SuccessReply reply, const CallerIdentity& caller) {
    logCommand(std::string("setClamshellKeepAwake(") + (armed ? "1" : "0") + ")", caller);
    enqueue(std::move(reply), [armed](HelperImpl& self, const SuccessReply& reply) {
        if (armed) {
            self.armClamshellKeepAwake(reply);
        } else {
            self.disarmClamshellKeepAwakeByRequest(reply);
        }
    });
}

void HelperImpl::armClamshellKeepAwake(const SuccessReply& reply) {
    if (clamshellSleep_.isEnabled() && !currentStateSnapshot().sleepDisabledByPelmox) {
        clamshellKeepAwakeArmed_ = true;
        clamshellClosedAt_.reset();
        log_.notice("clamshell keep-awake ARMED (SleepDisabled already set externally — not taking ownership)");
        reply(true, std::nullopt);
        return;
    }
    // Ownership is durable before the setting is on, so crash recovery can turn it off.
    mutateState([](HelperState& s) { s.sleepDisabledByPelmox = true; });
    persistCurrentState();
    if (!clamshellSleep_.enable()) {
        clamshellKeepAwakeArmed_ = false;
        clamshellClosedAt_.reset();
        mutateState([](HelperState& s) { s.sleepDisabledByPelmox = false; });
        persistCurrentState();
        reply(false, makeError(PelmoxHelperError::codePMAssertionFailed,
                               "Could not keep the Mac awake for clamshell discharge (SleepDisabled write failed)."));
        return;
    }
    clamshellKeepAwakeArmed_ = true;
    clamshellClosedAt_.reset();
    log_.notice("clamshell keep-awake ARMED");
    reply(true, std::nullopt);
}

// A discharge under a closed lid cannot go on without keep-awake; with the lid open it can.
void HelperImpl::disarmClamshellKeepAwakeByRequest(const SuccessReply& reply) {
    if (!currentStateSnapshot().forceDischargeActive) {
        disarmClamshellKeepAwake();
        reply(true, std::nullopt);
        return;
    }
    const bool lidClosed = isClamshellClosed();
    disarmClamshellKeepAwake();
    if (lidClosed) {
        log_.notice("keep-awake disarmed under a closed lid — aborting active discharge");
        stopForceDischargeInternal(DischargeStopReason::clamshellDisarmed);
    }
    reply(true, std::nullopt);
}

}  // namespace pelmox
