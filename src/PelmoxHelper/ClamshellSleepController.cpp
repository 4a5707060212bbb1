/*
 * Switches and reads the SleepDisabled power setting through the SleepSetting it is given. Both
 * writers log a refused status, but only enable() reports it, so that ClamshellKeepAwake can take
 * back its ownership record.
 */
#include "PelmoxHelper/ClamshellSleepController.h"

namespace pelmox {

ClamshellSleepController::ClamshellSleepController(std::shared_ptr<SleepSetting> setting)
    : setting_(std::move(setting)) {}

bool ClamshellSleepController::enable() {
    const IOReturn status = setting_->setSystemPowerSetting(settingName, PropertyValue(true));
    if (status != IOReturnCode::success) {
        log_.fault("IOPMSetSystemPowerSetting(SleepDisabled, true) failed: {} — clamshell keep-awake NOT active", status);
        return false;
    }
    log_.notice("SleepDisabled=1 set — system will stay awake through lid-close");
    return true;
}

void ClamshellSleepController::disable() {
    const IOReturn status = setting_->setSystemPowerSetting(settingName, PropertyValue(false));
    if (status != IOReturnCode::success) {
        log_.error("IOPMSetSystemPowerSetting(SleepDisabled, false) failed: {} — will reset on reboot; consider "
                   "`sudo pmset -a disablesleep 0`",
                   status);
        return;
    }
    log_.notice("SleepDisabled=0 cleared — normal lid-close sleep restored");
}

// Anything unreadable counts as off. ClamshellKeepAwake::arm then writes the setting itself and
// records ownership instead of treating it as set by someone else.
bool ClamshellSleepController::isEnabled() const {
    const auto settings = setting_->copySystemPowerSettings();
    if (!settings) return false;
    return boolProperty(*settings, settingName).value_or(false);
}

}  // namespace pelmox
