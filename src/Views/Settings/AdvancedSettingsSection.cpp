/*
 * Builds three bodies of the settings panel from Qt widgets: the diagnostics, reset and uninstall
 * block, the developer mode switch, and the closing lines with the quit button. Each constructor
 * fills the base's rows() layout and connects clicks or toggles to the controller, which does the
 * actual work. The first two also override refresh(), which copies the controller's state back
 * into the widgets. Their constructors call it last, because it dereferences member pointers that
 * are set on the way.
 */
#include "Views/Settings/AdvancedSettingsSection.h"

#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "ViewModels/Settings/SettingsSectionPlan.h"
#include "Views/Settings/DiagnosticsSettingsView.h"
#include "Views/Settings/SettingsSectionBodies.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

AdvancedSettingsSection::AdvancedSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("AdvancedSettings"));
    diagnostics_ = new DiagnosticsSettingsView(controller.diagnostics(), this);
    diagnostics_->setProperty(settingsViewIdProperty, QString::fromUtf8(diagnosticsViewId));
    rows().addWidget(diagnostics_);
    rows().addWidget(settingsDivider(0.3, 4, this));

    auto* reset = settingsSymbolButton(QStringLiteral("Reset to Defaults"), "arrow.counterclockwise", {11},
                                       ThemeColors::red(), this);
    reset->setObjectName(QStringLiteral("ResetToDefaultsButton"));
    // Within the constructor the plain name controller means the parameter, which the lambda does
    // not capture, hence this->controller(). Passing this as the context object ends the
    // connection when the section is destroyed.
    QObject::connect(reset, &SettingsPlainButton::clicked, this, [this] { this->controller().confirmReset(); });
    rows().addWidget(reset, 0, Qt::AlignLeft);
    rows().addWidget(settingsDivider(0.3, 4, this));

    // The button and its caption get a widget of their own, so the gap of 3 between them does not
    // depend on the spacing of rows(). The margins are zeroed because a layout set on a widget
    // otherwise takes them from the style.
    auto* uninstallBlock = new QWidget(this);
    auto* stack = new QVBoxLayout(uninstallBlock);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    uninstall_ = settingsSymbolButton(QStringLiteral("Uninstall Pelmox\u2026"), "trash", {11}, ThemeColors::red(),
                                      uninstallBlock);
    uninstall_->setObjectName(QStringLiteral("UninstallButton"));
    QObject::connect(uninstall_, &SettingsPlainButton::clicked, this, [this] { this->controller().confirmUninstall(); });
    stack->addWidget(uninstall_, 0, Qt::AlignLeft);
    auto* caption = settingsText(QString::fromUtf8(SettingsPanelController::uninstallCaption), {9},
                                 SystemColors::primary(), uninstallBlock, true);
    caption->setOpacity(0.35);
    stack->addWidget(caption);
    rows().addWidget(uninstallBlock);
    refresh();
}

// Also the way to bring the section up to date later: the nested diagnostics view is refreshed by
// hand here, and the uninstall button stays disabled while an uninstall runs, so it cannot be
// asked for twice.
void AdvancedSettingsSection::refresh() {
    diagnostics_->refresh();
    uninstall_->setEnabled(!controller().isUninstalling());
}

DebugModeRow::DebugModeRow(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("DebugModeRow"));
    rows().setContentsMargins(18, 2, 18, 0);
    // Both layouts start without a parent; addLayout() below hands each to its outer layout, which
    // then owns it. The labels are children of this row from the start.
    auto* line = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = settingsText(QStringLiteral("Debug Mode"), {11}, SystemColors::primary(), this);
    title->setOpacity(0.5);
    auto* caption = settingsText(QStringLiteral("Show sandbox + developer settings"), {9}, SystemColors::primary(), this);
    caption->setOpacity(0.3);
    texts->addWidget(title);
    texts->addWidget(caption);
    line->addLayout(texts);
    // The stretch takes the spare width and so keeps the switch at the far edge.
    line->addStretch(1);
    toggle_ = new SwitchToggle(this);
    toggle_->setAccessibleName(QStringLiteral("Debug Mode"));
    QObject::connect(toggle_, &SwitchToggle::toggled, this, [this](bool on) { this->controller().setDeveloperMode(on); });
    line->addWidget(toggle_);
    rows().addLayout(line);
    refresh();
}

void DebugModeRow::refresh() { showChecked(*toggle_, controller().developerMode()); }

SettingsFooter::SettingsFooter(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("SettingsFooter"));
    rows().setContentsMargins(0, 4, 0, 14);
    rows().setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* version = settingsText(QStringLiteral("Pelmox v2.0"), {11, FontWeight::medium}, SystemColors::primary(), this);
    version->setOpacity(0.4);
    auto* tagLine = settingsText(QStringLiteral("Power analytics for macOS"), {10}, SystemColors::primary(), this);
    tagLine->setOpacity(0.25);
    names->addWidget(version, 0, Qt::AlignHCenter);
    names->addWidget(tagLine, 0, Qt::AlignHCenter);
    rows().addLayout(names);
    auto* quit = new SettingsPlainButton(QStringLiteral("Quit Pelmox"), this);
    quit->setObjectName(QStringLiteral("QuitButton"));
    // The margins lie inside the button, so they enlarge the area that takes clicks around the
    // small text.
    quit->label().setContentsMargins(4, 2, 4, 2);
    auto* quitText = settingsText(QStringLiteral("Quit Pelmox"), {11}, SystemColors::primary(), quit);
    quitText->setOpacity(0.45);
    quit->label().addWidget(quitText);
    QObject::connect(quit, &SettingsPlainButton::clicked, this, [this] { this->controller().quit(); });
    rows().addWidget(quit, 0, Qt::AlignHCenter);
}

}  // namespace pelmox
