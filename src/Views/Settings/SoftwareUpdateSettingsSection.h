#pragma once

#include "Views/Settings/SettingsSectionBody.h"

namespace pelmox {

class SettingsPlainButton;
class SwitchToggle;
class TokenLabel;

// The Software Update section: automatic installation, a check now, the installed version and a
// line on whether automatic updates work in this build. All of it inert in a build without a
// signing key and feed.
class SoftwareUpdateSettingsSection final : public SettingsSectionBody {
  public:
    explicit SoftwareUpdateSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    TokenLabel* autoTitle_ = nullptr;
    SwitchToggle* autoUpdates_ = nullptr;
    SettingsPlainButton* check_ = nullptr;
    TokenLabel* explanation_ = nullptr;
};

}  // namespace pelmox
