/*
 * Lays out the automatic-update switch, the check button, the version row and an explanatory line,
 * and ties them to the controller. User input goes straight to the controller, while refresh()
 * reads its current state back into the widgets. The constructor creates the widgets before it
 * calls refresh(), which uses the member pointers unchecked.
 */
#include "Views/Settings/SoftwareUpdateSettingsSection.h"

#include <QHBoxLayout>

#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

SoftwareUpdateSettingsSection::SoftwareUpdateSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("SoftwareUpdateSettings"));
    auto* autoRow = new QHBoxLayout;
    autoRow->setContentsMargins(0, 0, 0, 0);
    autoTitle_ = settingsText(QStringLiteral("Automatically install updates"), {11}, SystemColors::primary(), this);
    autoRow->addWidget(autoTitle_);
    autoRow->addStretch(1);
    autoUpdates_ = new SwitchToggle(this);
    autoUpdates_->setAccessibleName(QStringLiteral("Automatically install updates"));
    // Inside the constructor `controller` means the parameter, which the lambda does not capture;
    // `this->` reaches the accessor instead. With `this` as context, the connection ends with the
    // section.
    QObject::connect(autoUpdates_, &SwitchToggle::toggled, this,
                     [this](bool on) { this->controller().setAutoUpdatesEnabled(on); });
    autoRow->addWidget(autoUpdates_);
    rows().addLayout(autoRow);

    check_ = addActionRow(rows(), QStringLiteral("Check for Updates\u2026"), QStringLiteral("Check"), "arrow.clockwise",
                          QStringLiteral("Check for updates"), [this] { this->controller().checkForUpdates(); });
    check_->setObjectName(QStringLiteral("CheckForUpdatesButton"));

    // One element for assistive technology: "Current version " and the version.
    const QString version = QString::fromStdString(controller.versionText());
    auto* versionRow = new QWidget(this);
    versionRow->setObjectName(QStringLiteral("VersionRow"));
    versionRow->setAccessibleName(QStringLiteral("Current version ") + version);
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addWidget(settingsText(QStringLiteral("Version"), {11}, SystemColors::primary(), versionRow));
    versionLayout->addStretch(1);
    // Read once, at construction: refresh() leaves the version row alone, so no member keeps a
    // pointer to it.
    auto* versionText = settingsText(version, {11}, SystemColors::secondaryLabel(), versionRow);
    versionText->setObjectName(QStringLiteral("VersionText"));
    versionLayout->addWidget(versionText);
    rows().addWidget(versionRow);

    // Starts empty, because refresh() picks the sentence.
    explanation_ = settingsText({}, {10}, SystemColors::secondaryLabel(), this, true);
    explanation_->setObjectName(QStringLiteral("UpdateExplanation"));
    rows().addWidget(explanation_);
    refresh();
}

void SoftwareUpdateSettingsSection::refresh() {
    const bool configured = controller().updatesConfigured();
    autoTitle_->setColor(configured ? SystemColors::primary() : SystemColors::secondaryLabel());
    autoUpdates_->setEnabled(configured);
    // Set whether or not updates are configured; an unconfigured build only disables the switch
    // and dims its title.
    showChecked(*autoUpdates_, controller().autoUpdatesEnabled());
    // The button follows its own query rather than `configured`, so the two controls need not be
    // enabled together.
    check_->setEnabled(controller().canCheckForUpdates());
    explanation_->setText(configured ? QStringLiteral("Pelmox checks for new versions in the background and installs "
                                                      "them. Updates are cryptographically signed.")
                                     : QStringLiteral("Automatic updates activate with the next signed release."));
}

}  // namespace pelmox
