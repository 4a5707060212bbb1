/*
 * Builds the launch, visibility and polling rows and the button for the setup wizard. Plain
 * preferences are written into the settings record through update(), while the icon and login
 * switches go through controller methods of their own. refresh() then sets the switches and
 * pickers from the stored settings, so a switch ends up showing what the controller holds and not
 * merely what was clicked.
 */
#include "Views/Settings/GeneralSettingsSection.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

GeneralSettingsSection::GeneralSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("GeneralSettings"));
    openDashboard_ = addToggleRow(rows(), QStringLiteral("Open Dashboard on Launch"), [this](bool on) {
        this->controller().update([on](PelmoxSettings& record) { record.openDashboardOnLaunch = on; });
    });
    // This and the next two switches call dedicated setters; writing the fields through update()
    // would bypass whatever the controller does in them.
    menuBar_ = addToggleRow(rows(), QStringLiteral("Show in Menu Bar"),
                            [this](bool on) { this->controller().setShowInMenuBar(on); });
    dock_ = addToggleRow(rows(), QStringLiteral("Show Icon in Dock"),
                         [this](bool on) { this->controller().setShowInDock(on); });
    launchAtLogin_ = addToggleRow(rows(), QStringLiteral("Launch at Login"),
                                  [this](bool on) { this->controller().setLaunchAtLogin(on); });
    // The label is added right after the login switch because rows appear in the order they are
    // added, which puts the error beneath the switch it concerns.
    launchAtLoginError_ = settingsText({}, {10}, ThemeColors::red(), this, true);
    launchAtLoginError_->setObjectName(QStringLiteral("LaunchAtLoginError"));
    rows().addWidget(launchAtLoginError_);
    popoverPolling_ = addIntervalRow(rows(), QStringLiteral("Popover Polling"), popoverPollingOptions(), [this](double seconds) {
        this->controller().update([seconds](PelmoxSettings& record) { record.pollingInterval = seconds; });
    });
    idlePolling_ = addIntervalRow(rows(), QStringLiteral("Idle Polling"), idlePollingOptions(), [this](double seconds) {
        this->controller().update([seconds](PelmoxSettings& record) { record.idlePollingInterval = seconds; });
    });

    // The button has no state to show, so no pointer to it is kept; the returned object is only
    // given its name.
    addActionRow(rows(), QStringLiteral("Setup Wizard"), QStringLiteral("Launch"), "wand.and.stars",
                 QStringLiteral("Launch setup wizard"), [this] { this->controller().launchSetupWizard(); })
        ->setObjectName(QStringLiteral("SetupWizardButton"));
    // refresh() dereferences the switches, pickers and error label, so it must stay the last step.
    refresh();
}

void GeneralSettingsSection::refresh() {
    const PelmoxSettings settings = controller().settings();
    showChecked(*openDashboard_, settings.openDashboardOnLaunch);
    showChecked(*menuBar_, settings.showInMenuBar);
    showChecked(*dock_, settings.showInDock);
    showChecked(*launchAtLogin_, settings.launchAtLogin);
    const auto& error = controller().launchAtLoginError();
    // An absent error empties the label and hides it, so a message from an earlier failure
    // disappears once the controller drops it.
    launchAtLoginError_->setText(error ? QString::fromStdString(*error) : QString());
    launchAtLoginError_->setVisible(error.has_value());
    showInterval(*popoverPolling_, popoverPollingOptions(), settings.pollingInterval);
    showInterval(*idlePolling_, idlePollingOptions(), settings.idlePollingInterval);
}

}  // namespace pelmox
