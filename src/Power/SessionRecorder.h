#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Models/History/PowerSessionMode.h"
#include "Models/History/SessionRecord.h"
#include "Models/Power/PowerState.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/HistoryWriteResult.h"
#include "Services/Insights/SessionEnergyAccumulator.h"

namespace pelmox {

class OpenSessionCheckpoint;
class PelmoxDatabase;
class UserDefaults;

// The open power session: a stretch of readings in one session mode with the battery energy
// they moved. A change of mode ends it and opens the next; an ended session is stored when it
// lasted more than a minute. With user defaults it is checkpointed, and the session a run that
// did not stop cleanly left there is stored at the next start, tried again with every stored
// sample until the history has it.
//
// Poll queue only, like the monitor's tick. The database and the defaults outlive it.
class SessionRecorder {
  public:
    static constexpr double sessionMaximumInterval = 300;  // s; longer gaps count as missing
    static constexpr double minimumStoredSession = 60;     // s

    using WriteAnswer = std::function<void(HistoryWriteResult)>;
    // Wraps a history write's answer so that it runs on the poll queue, and only while the
    // recorder's owner lives. Called on the poll queue; the wrapper it returns may run on any
    // thread.
    using AnswerOnPoll = std::function<WriteAnswer(WriteAnswer)>;

    // `defaults` null: no checkpoint, no left-over session.
    SessionRecorder(PelmoxDatabase& database, UserDefaults* defaults, AnswerOnPoll answerOnPoll);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // One reading of mode `mode`: opens, extends or ends and reopens the session. Nothing while
    // no battery is installed.
    void track(const PowerState& state, PowerSessionMode mode, double pollingInterval);
    // At quit: the left-over session gets its last try, and the open session ends at the last
    // tracked reading, stored when long enough.
    void storeOpenSession(double pollingInterval);
    // The open session goes without being stored (the in-memory state was cleared).
    void dropOpenSession();

    // At start: the session an earlier run checkpointed and never ended is stored as ending at
    // its last checkpoint, under the rule for every session.
    void storeLeftOverSession();
    // Writes the left-over session again unless there is none or a write of it is pending.
    void retryLeftOverSession();

    // Whether a session of `seconds` is longer than minimumStoredSession by more than the
    // readings' jitter, so that readings a nominal 60 s apart never store one whichever side of
    // the grid they land on. A polling interval of 0 compares exactly.
    static bool longEnoughToStore(double seconds, double pollingInterval);

  private:
    void startNewSession(const PowerState& state, PowerSessionMode mode);
    void endCurrentSession(const PowerState& state, double pollingInterval);
    // The open session completed up to `state`.
    SessionRecord sessionUpTo(const PowerState& state) const;
    void leftOverSessionWritten(HistoryWriteResult result);

    const Logger log_{"com.pelmox.app", "PowerMonitor"};
    PelmoxDatabase& database_;
    const AnswerOnPoll answerOnPoll_;
    std::optional<SessionRecord> currentSession_;
    SessionEnergyAccumulator sessionEnergy_;
    std::optional<PowerState> lastTrackedState_;  // the reading the open session last saw
    std::unique_ptr<OpenSessionCheckpoint> sessionCheckpoint_;  // null: not checkpointed
    std::optional<SessionRecord> leftOverSession_;  // not yet in the history
    bool leftOverSessionInFlight_ = false;          // a write of it is queued
};

}  // namespace pelmox
