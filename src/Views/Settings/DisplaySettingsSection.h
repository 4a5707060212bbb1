#pragma once

#include <vector>

#include "Models/Settings/SettingsEnums.h"
#include "Views/Settings/SettingsSectionBody.h"

class QComboBox;

namespace pelmox {

class SwitchToggle;

// The Display section: the menu-bar style, the developer rows (only in developer mode), idle
// time on the charts and the temperature unit.
class DisplaySettingsSection final : public SettingsSectionBody {
  public:
    explicit DisplaySettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    QComboBox* menuBarMode_ = nullptr;
    std::vector<MenuBarMode> offeredModes_;
    std::vector<QWidget*> developerRows_;
    SwitchToggle* colorCoding_ = nullptr;
    SwitchToggle* borders_ = nullptr;
    SwitchToggle* smoothing_ = nullptr;
    SwitchToggle* stacked_ = nullptr;
    QComboBox* colorBlind_ = nullptr;
    SwitchToggle* idleTime_ = nullptr;
    QComboBox* temperature_ = nullptr;
};

}  // namespace pelmox
