#pragma once

#include "Views/Settings/SettingsSectionBody.h"

class QComboBox;

namespace pelmox {

class SwitchToggle;
class TokenLabel;

// The General section: the dashboard at launch, the menu-bar and Dock icons (one always shows),
// launch at login with the error of a failed change under it, the two polling intervals and the
// button that starts the setup wizard again.
class GeneralSettingsSection final : public SettingsSectionBody {
  public:
    explicit GeneralSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    SwitchToggle* openDashboard_ = nullptr;
    SwitchToggle* menuBar_ = nullptr;
    SwitchToggle* dock_ = nullptr;
    SwitchToggle* launchAtLogin_ = nullptr;
    TokenLabel* launchAtLoginError_ = nullptr;
    QComboBox* popoverPolling_ = nullptr;
    QComboBox* idlePolling_ = nullptr;
};

}  // namespace pelmox
