#pragma once

#include <vector>

#include "Models/Settings/LowPowerRule.h"
#include "Views/Settings/SettingsSectionBody.h"

class QSpinBox;

namespace pelmox {

class PowerRulesController;
class SwitchToggle;

// The Power Rules section: the description, the banner while notifications are denied, one row
// per rule (switch, the kind's stepper or application name, delete) and the Add Rule menu.
// Rows are rebuilt only when rules come or go, so a stepper in use keeps its focus.
class PowerRulesSettingsSection final : public SettingsSectionBody {
  public:
    explicit PowerRulesSettingsSection(SettingsPanelController& controller, QWidget* parent = nullptr);
    void refresh() override;

  private:
    struct RuleRow {
        UUID id;
        LowPowerRule::Kind kind;
        SwitchToggle* toggle = nullptr;
        QSpinBox* stepper = nullptr;  // none for an application rule
    };

    PowerRulesController& rules() const;
    QWidget* makeBanner();
    QWidget* makeAddMenu();
    QWidget* makeRow(const LowPowerRule& rule, RuleRow& parts);
    void rebuildRows(const std::vector<LowPowerRule>& rules);
    void showValues(const std::vector<LowPowerRule>& rules);

    QWidget* banner_ = nullptr;
    QVBoxLayout* rowList_ = nullptr;
    std::vector<RuleRow> rows_;
    std::vector<QWidget*> rowWidgets_;
};

}  // namespace pelmox
