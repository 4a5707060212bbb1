#pragma once

#include <QWidget>

namespace pelmox {

class SettingsPanelController;

// The smart top-off rule editor as the battery-control block places it, over the panel's
// settings record.
QWidget* makeSmartTopOffRuleEditor(SettingsPanelController& panel, QWidget* parent);

}  // namespace pelmox
