/*
 * Keeps two facts apart: armed_, which permits a lid-closed discharge in this run, and the stored
 * sleepDisabledByPelmox, which says who owns the system setting. arm() sets both unless the
 * setting was already on without a record, disarm() undoes only what is owned, and closedTooLong()
 * times the closed lid in between.
 */
#include "PelmoxHelper/ClamshellKeepAwake.h"

namespace pelmox {

ClamshellKeepAwake::ClamshellKeepAwake(const Logger& log, HelperStateStore& store,
                                       std::shared_ptr<SleepSetting> sleepSetting)
    : log_(log), store_(store), sleep_(std::move(sleepSetting)) {}

void ClamshellKeepAwake::arm(const HelperSuccessReply& reply) {
    if (sleep_.isEnabled() && !store_.snapshot().sleepDisabledByPelmox) {
        armed_ = true;
        closedAt_.reset();
        log_.notice("clamshell keep-awake ARMED (SleepDisabled already set externally — not taking ownership)");
        reply(true, std::nullopt);
        return;
    }
    // Ownership is durable before the setting is on, so crash recovery can turn it off.
    store_.mutate([](HelperState& s) { s.sleepDisabledByPelmox = true; });
    store_.persist();
    if (!sleep_.enable()) {
        armed_ = false;
        closedAt_.reset();
        // Withdraws the claim made above; otherwise a later recovery would turn off a setting this
        // helper never turned on.
        store_.mutate([](HelperState& s) { s.sleepDisabledByPelmox = false; });
        store_.persist();
        reply(false, helperError(PelmoxHelperError::codePMAssertionFailed,
                                 "Could not keep the Mac awake for clamshell discharge (SleepDisabled write failed)."));
        return;
    }
    armed_ = true;
    closedAt_.reset();
    log_.notice("clamshell keep-awake ARMED");
    reply(true, std::nullopt);
}

void ClamshellKeepAwake::disarm() {
    closedAt_.reset();
    if (!armed_) return;
    armed_ = false;
    if (!store_.snapshot().sleepDisabledByPelmox) {
        log_.notice("clamshell keep-awake DISARMED (SleepDisabled left as found — set externally)");
        return;
    }
    // The setting goes off before the record does, so a crash in between still leaves
    // recoverFromCrash something to act on.
    sleep_.disable();
    store_.mutate([](HelperState& s) { s.sleepDisabledByPelmox = false; });
    store_.persist();
    log_.notice("clamshell keep-awake DISARMED");
}

// Only a setting the helper knows it owns is turned off; without the record it may be someone
// else's.
void ClamshellKeepAwake::recoverFromCrash(const HelperState& stored) {
    if (!stored.sleepDisabledByPelmox) return;
    log_.notice("crash-recovery: clearing SleepDisabled set by previous run");
    sleep_.disable();
    store_.mutate([](HelperState& s) { s.sleepDisabledByPelmox = false; });
}

// Time counts from the first call that sees the lid closed: seen closed at 10:00, it returns true
// from 11:00. One call with the lid open starts the count over, so this has to be called
// regularly.
bool ClamshellKeepAwake::closedTooLong(bool lidClosed, WallTime now) {
    if (armed_) {
        if (!lidClosed) closedAt_.reset();
        else if (!closedAt_) closedAt_ = now;
    }
    return closedAt_ && now - *closedAt_ >= maxClosedDuration;
}

}  // namespace pelmox
