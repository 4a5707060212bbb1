#pragma once

#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"
#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

// What has been tried against a helper binary older than the application: first it is asked to
// quit (launchd then starts the updated one) and given `restartTimeoutSeconds` to come back,
// then the daemon is registered again, then the warning stays. Each step is tried once until
// battery control is turned off. Main thread only.
class StaleHelperRepair {
public:
    StaleHelperRepair(double restartTimeoutSeconds, Logger log);

    // The next step for a helper that is (or is not) `outdated` at `now`; none while a restart
    // asked for is still within its time.
    std::optional<StaleHelperAction> next(bool outdated, MonotonicTime now);
    void restartRequested(MonotonicTime now);
    void resetRequested() { resetAttempted_ = true; }
    // The connection is gone: a restart asked for is over.
    void connectionEnded() { restartRequestedAt_.reset(); }
    // Battery control was turned off: every step may be tried again.
    void forget();

private:
    double restartTimeoutSeconds_;
    Logger log_;
    bool restartAttempted_ = false;
    bool resetAttempted_ = false;
    std::optional<MonotonicTime> restartRequestedAt_;
};

}  // namespace pelmox
