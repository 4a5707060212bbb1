#pragma once

#include "Views/Settings/SettingsSectionBody.h"

namespace pelmox {

class DiagnosticsSettingsView;
class SettingsPlainButton;
class SwitchToggle;

// The Advanced section: the diagnostics row, "Reset to Defaults" and "Uninstall Pelmox…", each
// behind its confirmation.
class AdvancedSettingsSection final : public SettingsSectionBody {
  public:
    explicit AdvancedSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    DiagnosticsSettingsView* diagnostics_ = nullptr;
    SettingsPlainButton* uninstall_ = nullptr;
};

// The Debug Mode row after the Advanced card, for every person: developer mode's switch.
class DebugModeRow final : public SettingsSectionBody {
  public:
    explicit DebugModeRow(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    SwitchToggle* toggle_ = nullptr;
};

// The end of the list: the version line, the tag line and "Quit Pelmox".
class SettingsFooter final : public SettingsSectionBody {
  public:
    explicit SettingsFooter(SettingsPanelController& controller, QWidget* parent = nullptr);
};

}  // namespace pelmox
