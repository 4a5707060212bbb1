#include "MenuBar/QtStatusItemHost.h"

#include <QAccessible>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "Platform/Logging/Logger.h"

namespace pelmox {

QtStatusItemHost::QtStatusItemHost() : tray_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (!onClick_) return;
                         switch (reason) {
                             case QSystemTrayIcon::Context:
                                 onClick_(Click::right);
                                 return;
                             case QSystemTrayIcon::Trigger:
                             case QSystemTrayIcon::DoubleClick:
                                 onClick_(Click::left);
                                 return;
                             default:
                                 return;
                         }
                     });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Logger("com.pelmox.app", "StatusItem")
            .notice("No system tray on this desktop; the status item is not visible");
    }
}

QtStatusItemHost::~QtStatusItemHost() = default;

void QtStatusItemHost::setClickHandler(std::function<void(Click)> handler) {
    onClick_ = std::move(handler);
}

void QtStatusItemHost::setIcon(const QPixmap& icon) {
    if (!tray_) return;
    tray_->setIcon(QIcon(icon));
    // Shown once it has an icon, which avoids Qt's warning about an empty item.
    if (!tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void QtStatusItemHost::setAccessibilityTexts(const QString& label, const QString& value,
                                             const QString& help) {
    if (tray_) tray_->setToolTip(label + QStringLiteral(": ") + value + QLatin1Char('\n') + help);
    if (accessibleView_) {
        accessibleView_->setAccessibleName(label);
        accessibleView_->setAccessibleDescription(value);
        accessibleView_->setToolTip(help);
    }
}

void QtStatusItemHost::announceValueChanged() {
    if (!accessibleView_ || !QAccessible::isActive()) return;
    QAccessibleEvent event(accessibleView_.data(), QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void QtStatusItemHost::popUpContextMenu(QMenu& menu) {
    const std::optional<QRect> item = geometry();
    menu.popup(item ? item->bottomLeft() : QCursor::pos());
}

std::optional<QRect> QtStatusItemHost::geometry() const {
    if (!tray_ || !tray_->isVisible()) return std::nullopt;
    const QRect rect = tray_->geometry();
    if (rect.isEmpty()) return std::nullopt;
    return rect;
}

void QtStatusItemHost::remove() {
    if (!tray_) return;
    tray_->hide();
    tray_.reset();
}

}  // namespace pelmox
