#pragma once

#include "Views/Settings/SettingsSectionBody.h"

class QComboBox;

namespace pelmox {

class SwitchToggle;

// The Insights section: the habit score, the CO2 estimate with its region, and the calendar
// prediction with the banner shown while the system denies calendar access.
class InsightsSettingsSection final : public SettingsSectionBody {
  public:
    explicit InsightsSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    QWidget* makeCalendarPermissionBanner();

    SwitchToggle* habitScore_ = nullptr;
    SwitchToggle* carbon_ = nullptr;
    QComboBox* region_ = nullptr;
    SwitchToggle* prediction_ = nullptr;
    QWidget* caption_ = nullptr;
    QWidget* banner_ = nullptr;
};

}  // namespace pelmox
