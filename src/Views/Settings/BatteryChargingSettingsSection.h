#pragma once

#include "Views/Settings/SettingsSectionBody.h"

namespace pelmox {

class SwitchToggle;

// The Battery Charging section, on systems with their own charge limit: where that limit lives,
// a button to the system's Battery settings, and two switches of the charge-limit card.
class BatteryChargingSettingsSection final : public SettingsSectionBody {
  public:
    explicit BatteryChargingSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    SwitchToggle* calibrationToast_ = nullptr;
    SwitchToggle* warnOnConflicts_ = nullptr;
};

}  // namespace pelmox
