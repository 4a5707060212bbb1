/*
 * Follows the battery's session from reading to reading and stores it when the mode changes or the
 * owner asks. Readings of the same mode add energy and refresh a checkpoint; a new mode closes the
 * session and opens the next. A session left in the checkpoint by an earlier run takes a separate
 * path: it is held in memory and offered to the history until it is stored or refused.
 */
#include "Power/SessionRecorder.h"

#include "Models/History/UnixTime.h"
#include "Power/OpenSessionCheckpoint.h"
#include "Power/ReadingCadence.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SessionStore.h"

namespace pelmox {

SessionRecorder::SessionRecorder(PelmoxDatabase& database, UserDefaults* defaults,
                                 AnswerOnPoll answerOnPoll)
    : database_(database), answerOnPoll_(std::move(answerOnPoll)) {
    if (defaults) sessionCheckpoint_ = std::make_unique<OpenSessionCheckpoint>(*defaults);
}

SessionRecorder::~SessionRecorder() = default;

// The tolerance is added to the minimum: with 2 s polling a session must last more than 1 s beyond
// it. A polling interval of 0 leaves the bare minimum.
bool SessionRecorder::longEnoughToStore(double seconds, double pollingInterval) {
    return seconds > minimumStoredSession + ReadingCadence::tolerance(pollingInterval);
}

void SessionRecorder::track(const PowerState& state, PowerSessionMode mode,
                            double pollingInterval) {
    // Without a battery the reading is ignored, and an open session stays open.
    if (!state.batteryInstalled) return;
    if (!currentSession_) {
        startNewSession(state, mode);
    } else if (currentSession_->mode == mode) {
        sessionEnergy_.append(state.timestamp, state.smoothedWattage, sessionMaximumInterval);
        lastTrackedState_ = state;
        if (sessionCheckpoint_) sessionCheckpoint_->update(sessionUpTo(state));
    } else {
        // One reading ends the old session and starts the new one, so the two meet without a gap.
        endCurrentSession(state, pollingInterval);
        startNewSession(state, mode);
    }
}

void SessionRecorder::storeOpenSession(double pollingInterval) {
    // A left-over session not stored yet gets its last try; its copy stays for the next start
    // unless the answer still reaches this recorder.
    retryLeftOverSession();
    if (currentSession_ && lastTrackedState_) endCurrentSession(*lastTrackedState_, pollingInterval);
}

// The session, its last state, its energy and its checkpoint go together, so nothing of it leaks
// into the next one.
void SessionRecorder::dropOpenSession() {
    if (sessionCheckpoint_) sessionCheckpoint_->clear();
    currentSession_.reset();
    lastTrackedState_.reset();
    sessionEnergy_ = SessionEnergyAccumulator{};
}

void SessionRecorder::startNewSession(const PowerState& state, PowerSessionMode mode) {
    if (!state.batteryInstalled) return;
    SessionRecord session;
    session.id = UUID::random();
    session.startTime = state.timestamp;
    session.endTime = state.timestamp;
    session.startPct = state.batteryPercentage;
    session.endPct = state.batteryPercentage;
    session.isCharging = mode == PowerSessionMode::charging;
    session.mode = mode;
    session.quality = HistoricalValueQuality::measured;
    currentSession_ = session;
    sessionEnergy_ = SessionEnergyAccumulator{};
    // The first reading is added at once, so that the next one has a point to measure its interval
    // from.
    sessionEnergy_.append(state.timestamp, state.smoothedWattage, sessionMaximumInterval);
    lastTrackedState_ = state;
}

void SessionRecorder::endCurrentSession(const PowerState& state, double pollingInterval) {
    if (!currentSession_) return;
    const SessionRecord session = sessionUpTo(state);
    // Shorter sessions are dropped without trace.
    if (longEnoughToStore(secondsBetween(session.startTime, session.endTime), pollingInterval))
        database_.sessions().insertSession(session);
    dropOpenSession();
}

// Needs an open session, as currentSession_ is dereferenced unchecked. It works on a copy, so a
// checkpoint leaves the running session as it was.
SessionRecord SessionRecorder::sessionUpTo(const PowerState& state) const {
    SessionRecord session = *currentSession_;
    session.endTime = state.timestamp;
    session.endPct = state.batteryPercentage;
    sessionEnergy_.fillEnergyFigures(session);
    return session;
}

void SessionRecorder::storeLeftOverSession() {
    if (!sessionCheckpoint_) return;
    const auto session = sessionCheckpoint_->leftOver();
    if (!session) return;
    // Too short to store, so its checkpoint is released without a write.
    if (!longEnoughToStore(secondsBetween(session->startTime, session->endTime), 0)) {
        sessionCheckpoint_->leftOverStored();
        return;
    }
    log_.notice("storing the open session of a run that did not stop cleanly, ended at its last "
                "checkpoint");
    leftOverSession_ = *session;
    retryLeftOverSession();
}

void SessionRecorder::retryLeftOverSession() {
    if (!leftOverSession_ || leftOverSessionInFlight_) return;
    // Set before the insert, so an answer that arrived during the call would not be overwritten,
    // and a retry while one is pending does not insert twice.
    leftOverSessionInFlight_ = true;
    database_.sessions().insertSession(
        *leftOverSession_,
        answerOnPoll_([this](HistoryWriteResult result) { leftOverSessionWritten(result); }));
}

// A session the history refuses (its id is stored already, by a run that died before it could
// remove the copy) is in the history as far as it ever can be: its copy goes too.
void SessionRecorder::leftOverSessionWritten(HistoryWriteResult result) {
    leftOverSessionInFlight_ = false;
    // After a failure the session and its checkpoint are kept, and with the flag cleared the next
    // retry can try again.
    if (!leftOverSession_ || result == HistoryWriteResult::failed) return;
    if (result == HistoryWriteResult::refused) {
        log_.notice("the open session of a run that did not stop cleanly was refused by the "
                    "history; its checkpoint is dropped");
    }
    leftOverSession_.reset();
    if (sessionCheckpoint_) sessionCheckpoint_->leftOverStored();
}

}  // namespace pelmox
