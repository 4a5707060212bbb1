#pragma once

#include <optional>

#include "Models/History/SessionRecord.h"
#include "Models/UUID.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class UserDefaults;

// A copy of the open power session in the user defaults, renewed every few minutes while the
// session lasts, so that a run that ends without stopping cleanly (killed, crashed, power lost)
// loses at most those minutes of it: the next launch stores the copy as a session that ends at
// its last checkpoint, and removes it only once the history has it. A clean end of the session
// (stored, dropped or quit) removes the copy.
//
// Not thread-safe: the power monitor uses it from its poll queue.
class OpenSessionCheckpoint {
  public:
    static constexpr char defaultsKey[] = "PowerMonitor.openSessionCheckpoint";
    // s between two checkpoints of one session; each is a synced write of the defaults, which
    // wakes the poll thread several times while the disk finishes it.
    static constexpr double interval = 300;

    explicit OpenSessionCheckpoint(UserDefaults& defaults) : defaults_(defaults) {}

    // Keeps `session`, completed up to its end time, when `interval` seconds have passed since
    // this session's last checkpoint (or its start), unless an earlier run's copy is still held
    // (see leftOver()).
    void update(const SessionRecord& session);

    // Removes the copy: the session it stood for has ended here.
    void clear();

    // The session that an earlier run left behind; none when that run ended its session cleanly
    // or the copy cannot be read (then it is dropped, logged). The copy stays in the defaults,
    // and no checkpoint of this run replaces it, until leftOverStored().
    std::optional<SessionRecord> leftOver();
    // The left-over session is in the history, or never will be: its copy goes.
    void leftOverStored();

  private:
    UserDefaults& defaults_;
    const Logger log_{"com.pelmox.app", "PowerMonitor"};
    std::optional<UUID> sessionId_;  // the session that `lastCheckpoint_` belongs to
    WallTime lastCheckpoint_;
    bool stored_ = false;  // a copy of this run may be in the defaults
    std::optional<UUID> leftOverId_;  // an earlier run's copy is held
};

}  // namespace pelmox
