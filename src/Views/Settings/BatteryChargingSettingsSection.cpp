/*
 * Builds the settings body that explains the system's own charge limit, offers a button to the
 * system's battery settings and carries two switches. Each switch writes one field of the settings
 * record through the controller's update(), and refresh() reads the record back into both
 * switches. The constructor calls refresh() last, when both switch pointers are set.
 */
#include "Views/Settings/BatteryChargingSettingsSection.h"

#include <QHBoxLayout>

#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

BatteryChargingSettingsSection::BatteryChargingSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("BatteryChargingSettings"));
    auto* intro = new QVBoxLayout;
    intro->setSpacing(6);
    auto* note = settingsText(QStringLiteral("macOS 26.4 lets you cap charging at 80\u2013100% to extend battery "
                                             "lifespan. The slider lives in System Settings."),
                              {11}, SystemColors::primary(), this, true);
    note->setOpacity(0.55);
    intro->addWidget(note);
    auto* open = new SettingsPlainButton(QStringLiteral("Open Battery Settings"), this);
    open->setObjectName(QStringLiteral("OpenBatterySettingsButton"));
    open->label().setSpacing(4);
    open->label().addWidget(new SymbolView("arrow.up.right.square", {10}, SystemColors::accent(), 1, open));
    open->label().addWidget(settingsText(QStringLiteral("Open Battery Settings"), {11}, SystemColors::accent(), open));
    QObject::connect(open, &SettingsPlainButton::clicked, this, [this] { this->controller().openBatterySettings(); });
    intro->addWidget(open, 0, Qt::AlignLeft);
    rows().addLayout(intro);
    // The callback changes a single field of the record that update() hands it and leaves the
    // others alone. The new state is captured by value, so the inner function does not depend on
    // the outer call's argument.
    calibrationToast_ = addToggleRow(rows(), QStringLiteral("Calibration Toast"), [this](bool on) {
        this->controller().update([on](PelmoxSettings& record) { record.calibrationToastEnabled = on; });
    });
    warnOnConflicts_ = addToggleRow(rows(), QStringLiteral("Warn on Conflicts"), [this](bool on) {
        this->controller().update([on](PelmoxSettings& record) { record.chargeLimitCardShowConflicts = on; });
    });
    refresh();
}

void BatteryChargingSettingsSection::refresh() {
    // One copy of the record serves both switches, so they show the same moment. A new switch
    // needs its line here as well as its row in the constructor.
    const PelmoxSettings settings = controller().settings();
    showChecked(*calibrationToast_, settings.calibrationToastEnabled);
    showChecked(*warnOnConflicts_, settings.chargeLimitCardShowConflicts);
}

}  // namespace pelmox
