#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "PelmoxHelper/ClamshellSleepController.h"
#include "PelmoxHelper/HelperReplies.h"
#include "PelmoxHelper/HelperStateStore.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/SleepSetting.h"

namespace pelmox {

// Clamshell keep-awake: a lid-closed discharge is allowed only while "SleepDisabled" keeps the
// Mac awake. The helper turns the setting off again only when it turned it on itself; the state
// records that durably before the setting goes on, so crash recovery can turn it off. Also keeps
// how long the lid has been closed while armed. SMC queue only.
class ClamshellKeepAwake {
public:
    static constexpr std::chrono::seconds maxClosedDuration{3600};

    ClamshellKeepAwake(const Logger& log, HelperStateStore& store, std::shared_ptr<SleepSetting> sleepSetting);

    bool isArmed() const { return armed_; }
    void arm(const HelperSuccessReply& reply);
    // Leaves the setting as found when someone else had set it.
    void disarm();
    // Boot: turns off a setting an earlier run turned on and could not turn off again.
    void recoverFromCrash(const HelperState& stored);
    // Follows the lid while armed; true once it has stayed closed for maxClosedDuration.
    bool closedTooLong(bool lidClosed, WallTime now);

private:
    const Logger& log_;
    HelperStateStore& store_;
    ClamshellSleepController sleep_;
    bool armed_ = false;
    std::optional<WallTime> closedAt_;
};

}  // namespace pelmox
