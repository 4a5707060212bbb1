#include "MenuBar/QtStatusItemHost.h"

#include <QAccessible>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>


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
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
    watchForTray();
}

QtStatusItemHost::~QtStatusItemHost() = default;

void QtStatusItemHost::setClickHandler(std::function<void(Click)> handler) {
    onClick_ = std::move(handler);
}

void QtStatusItemHost::setIcon(const QIcon& icon) {
    if (!tray_) return;
    tray_->setIcon(icon);
    showWhenPossible();
}

void QtStatusItemHost::showWhenPossible() {
    // Shown once it has an icon, which avoids Qt's warning about an empty item.
    if (tray_ && available_ && !tray_->isVisible() && !tray_->icon().isNull()) tray_->show();
}

void QtStatusItemHost::setAvailabilityHandler(std::function<void(bool)> handler) {
    onAvailability_ = std::move(handler);
}

// Qt answers from the StatusNotifierWatcher on the session bus, or else from the owner of the
// X screen's tray selection. Both announce a change: the watcher's bus name comes and goes (and it
// signals tray hosts registering with it), and
// Qt's X connection (which tracks the selection since the first question) signals a new or
// vanished tray window. Asking again on those events alone keeps the program asleep while the
// tray stays.
void QtStatusItemHost::watchForTray() {
    trayChanged_.setSingleShot(true);
    trayChanged_.setInterval(0);
    QObject::connect(&trayChanged_, &QTimer::timeout, [this] { lookForTray(); });
    trayWatcher_ = std::make_unique<QDBusServiceWatcher>(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
        QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(trayWatcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, &trayChanged_,
                     qOverload<>(&QTimer::start));
    // A tray host that registers with a watcher already running changes no owner: its own signals.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.kde.StatusNotifierWatcher"), QString::fromLatin1(signal), &trayChanged_,
            SLOT(start()));
    }
    // The X connection's signal is not public API: joined by name, and only where it exists.
    // The native interface is a QObject (its one base) declared only in Qt's platform headers.
    auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
        QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), &trayChanged_,
                         SLOT(start()));
    }
}

void QtStatusItemHost::lookForTray() {
    if (!tray_) return;
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == available_) return;
    available_ = available;
    log_.info("system tray {}", available ? "appeared" : "gone");
    showWhenPossible();
    if (onAvailability_) onAvailability_(available);
}

void QtStatusItemHost::setAccessibilityTexts(const QString& label, const QString& value,
                                             const QString& help) {
    // Set only when they change: each setter tells assistive technology, whatever it is given.
    const QString tip = label + QStringLiteral(": ") + value + QLatin1Char('\n') + help;
    if (tray_ && tray_->toolTip() != tip) tray_->setToolTip(tip);
    if (accessibleView_) {
        if (accessibleView_->accessibleName() != label) accessibleView_->setAccessibleName(label);
        if (accessibleView_->accessibleDescription() != value) accessibleView_->setAccessibleDescription(value);
        if (accessibleView_->toolTip() != help) accessibleView_->setToolTip(help);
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
    trayWatcher_.reset();
    trayChanged_.stop();
    if (!tray_) return;
    tray_->hide();
    tray_.reset();
}

}  // namespace pelmox
