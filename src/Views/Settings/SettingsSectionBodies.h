#pragma once

#include "ViewModels/Settings/SettingsSectionPlan.h"

class QWidget;

namespace pelmox {

class SettingsPanelController;
class SettingsSectionBody;

// The property that marks the widget a scroll request names: its value is the view id.
inline constexpr const char* settingsViewIdProperty = "pelmoxSettingsViewId";

// The content of each entry of the settings panel, by section: one body per section, made in
// the switch in the .cpp. A row that a scroll request can name carries its view id in
// `settingsViewIdProperty`.
SettingsSectionBody* makeSettingsSectionBody(SettingsSection section, SettingsPanelController& controller,
                                             QWidget* parent);

}  // namespace pelmox
