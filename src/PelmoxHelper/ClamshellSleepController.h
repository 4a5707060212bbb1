#pragma once

#include <memory>

#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/SleepSetting.h"

namespace pelmox {

// Reads and writes the system-wide power setting "SleepDisabled", which keeps the Mac awake
// with its lid closed. Keeps no state; called only from the helper's SMC queue.
class ClamshellSleepController {
public:
    static constexpr const char* settingName = "SleepDisabled";

    explicit ClamshellSleepController(std::shared_ptr<SleepSetting> setting);

    // Turns the setting on; true when the system accepted it.
    bool enable();
    // Turns it off; a refusal is logged and not retried.
    void disable();
    // The setting as a Boolean; false when the settings, the entry or a Boolean is missing.
    bool isEnabled() const;

private:
    Logger log_{"com.pelmox.app.helper", "ClamshellSleep"};
    std::shared_ptr<SleepSetting> setting_;
};

}  // namespace pelmox
