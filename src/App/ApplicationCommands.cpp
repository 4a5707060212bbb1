/*
 * Two owned actions turn a menu choice or shortcut into the same notification, told apart only by
 * the payload, so the commands need no knowledge of the windows that react. The constructor wires
 * them once; addTo() then attaches the same pair to as many windows as wanted.
 */
#include "App/ApplicationCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "Platform/Concurrency/NotificationCenter.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

ApplicationCommands::ApplicationCommands(NotificationCenter& notifications)
    : settings_(std::make_unique<QAction>(QStringLiteral("Settings…"))),
      diagnosticReport_(std::make_unique<QAction>(QStringLiteral("Send Diagnostic Report…"))) {
    settings_->setObjectName(QStringLiteral("SettingsCommand"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setShortcutContext(Qt::ApplicationShortcut);
    settings_->setMenuRole(QAction::PreferencesRole);
    // The lambda keeps a reference to `notifications`, and the connection lasts as long as the
    // action that sends it.
    QObject::connect(settings_.get(), &QAction::triggered,
                     [&notifications] { notifications.post(pelmoxOpenSettings); });

    diagnosticReport_->setObjectName(QStringLiteral("DiagnosticReportCommand"));
    QObject::connect(diagnosticReport_.get(), &QAction::triggered, [&notifications] {
        notifications.post(pelmoxOpenSettings, {{"scrollTo", "diagnostics"}});
    });
}

ApplicationCommands::~ApplicationCommands() = default;

void ApplicationCommands::addTo(QWidget& window) {
    // QWidget::addAction() takes no ownership: the unique_ptrs still own both actions, and a
    // destroyed action removes itself from its widgets.
    window.addAction(settings_.get());
    window.addAction(diagnosticReport_.get());
}

}  // namespace pelmox
