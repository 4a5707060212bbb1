/*
 * Talks to the desktop notification service over D-Bus and keeps a table from the service's ids to
 * the requests behind them. A factory function first checks that the bus and the service answer,
 * and only then makes the object, whose constructor hooks up the two signals. A request travels
 * from add() to post(), which builds the Notify call and records the id when the reply comes. A
 * clicked action goes the other way, from the signal through that table to the delegate. The mutex
 * covers the delegate and the categories; the table needs none, since posting, removal and the
 * signals run on the notifier's own thread.
 */
#include "App/Qt/DBusNotifier.h"

#include <sys/stat.h>

#include <cstdlib>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

#include "MenuBar/AppIcon.h"
#include "Platform/Desktop/FreedesktopNotification.h"

namespace pelmox {
namespace {

namespace fd = FreedesktopNotification;

QString text(const std::string& value) { return QString::fromStdString(value); }

QDBusMessage serviceCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(fd::service), QString::fromLatin1(fd::path),
                                          QString::fromLatin1(fd::interface), QString::fromLatin1(method));
}

QDBusMessage notifyMessage(const fd::Notify& notify) {
    QStringList actions;
    for (const auto& entry : notify.actions) actions << text(entry);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), text(notify.desktopEntry));
    // The notification specification gives urgency as a byte, and a QVariant carries the exact C++
    // type onto the bus, so the cast to uchar decides what the service receives.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notify.urgency)));
    if (notify.soundName) hints.insert(QStringLiteral("sound-name"), text(*notify.soundName));
    QDBusMessage message = serviceCall("Notify");
    // The arguments are positional and typed: Notify takes them in this order, with replaces_id as
    // an unsigned and expire_timeout as a signed 32-bit integer, hence the casts.
    message << text(notify.appName) << static_cast<uint>(notify.replacesId) << text(notify.appIcon)
            << text(notify.summary) << text(notify.body) << actions << hints << static_cast<int>(notify.expireTimeout);
    return message;
}

// A session bus to talk to: one named in the environment, or the user's bus socket. libdbus would
// otherwise try to start a bus for an X display, which is not ours to do.
bool sessionBusAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A non-empty address is taken as it stands; whether anything listens there shows when
    // forSessionBus() connects.
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    struct stat info {};
    // With XDG_RUNTIME_DIR=/run/user/1000 this looks for /run/user/1000/bus, and a plain file or
    // directory of that name does not count.
    return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::shared_ptr<DBusNotifier> DBusNotifier::forSessionBus() {
    // This test has to come before sessionBus(), because asking Qt for the session bus already
    // makes the attempt to connect.
    if (!sessionBusAvailable()) return nullptr;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    constexpr int answerWithinMs = 1000;
    return forConnection(bus, answerWithinMs);
}

std::shared_ptr<DBusNotifier> DBusNotifier::forConnection(const QDBusConnection& connection, int timeoutMs) {
    if (!connection.isConnected()) return nullptr;
    // One blocking call does two jobs: it proves that the service answers, and it tells whether
    // message bodies are read as markup. The calling thread waits up to timeoutMs; a timeout comes
    // back as an error message, which the next line turns into null.
    const QDBusMessage reply = connection.call(serviceCall("GetCapabilities"), QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return nullptr;
    const bool markup = reply.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
    return std::shared_ptr<DBusNotifier>(new DBusNotifier(connection, markup));
}

DBusNotifier::DBusNotifier(const QDBusConnection& connection, bool serverReadsMarkup)
    : connection_(connection), serverReadsMarkup_(serverReadsMarkup) {
    const QString service = QString::fromLatin1(fd::service);
    const QString path = QString::fromLatin1(fd::path);
    const QString interface = QString::fromLatin1(fd::interface);
    // The slots are looked up by these signature strings at run time, so renaming a slot or
    // changing its parameters must be repeated here; the compiler does not notice a mismatch.
    connection_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
    connection_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
    log_.info("notifications go to the desktop's notification service");
}

void DBusNotifier::setDelegate(std::weak_ptr<NotificationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

NotificationAuthorizationStatus DBusNotifier::authorizationStatus() const {
    return NotificationAuthorizationStatus::authorized;
}

void DBusNotifier::requestAuthorization(std::function<void(bool granted)> completion) {
    // The completion runs before this method returns, on the caller's thread.
    if (completion) completion(true);
}

std::vector<NotificationCategory> DBusNotifier::categories() const {
    std::lock_guard lock(mutex_);
    return categories_;
}

void DBusNotifier::setCategories(std::vector<NotificationCategory> categories) {
    std::lock_guard lock(mutex_);
    categories_ = std::move(categories);
}

void DBusNotifier::add(NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) {
    // On the notifier's own thread the work runs at once; from another thread it is queued to the
    // notifier's event loop. That keeps shown_ on one thread without a lock.
    QMetaObject::invokeMethod(this, [this, request = std::move(request), completion = std::move(completion)]() mutable {
        post(std::move(request), std::move(completion));
    });
}

std::optional<std::uint32_t> DBusNotifier::idShowing(const std::string& identifier) const {
    for (const auto& [id, shown] : shown_) {
        if (shown.identifier == identifier) return id;
    }
    return std::nullopt;
}

void DBusNotifier::post(NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) {
    std::shared_ptr<NotificationDelegate> delegate;
    std::vector<NotificationCategory> categories;
    {
        // Both are copied out and the lock is released before the delegate is called. A delegate
        // that called setCategories() from willPresent() would otherwise block on a mutex its own
        // thread holds.
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
        categories = categories_;
    }
    const NotificationPresentation presentation =
        delegate ? delegate->willPresent(request) : NotificationPresentation{true, false};
    // A replaced id of 0 asks the service for a new notification. If the identifier is on screen
    // as 7, then 7 is sent and that one is replaced.
    const auto notify = fd::notifyFor(request, categories, presentation, idShowing(request.identifier).value_or(0),
                                      serverReadsMarkup_, {"Pelmox", AppIcon::name});
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(notifyMessage(notify)), this);
    Shown shown{request.identifier, request.categoryIdentifier.value_or("")};
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, shown = std::move(shown), completion = std::move(completion)] {
                // The watcher is still emitting its signal here, so it is deleted later from the
                // event loop instead of directly.
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    const std::string error = reply.error().message().toStdString();
                    log_.error("the notification service refused {}: {}", shown.identifier, error);
                    if (completion) completion(error);
                    return;
                }
                // Keeps one entry for each identifier, even if the service answers with a
                // different id: when 7 was shown and the reply says 9, 7 goes and 9 is recorded. A
                // refused call returns above and leaves the table as it was.
                std::erase_if(shown_, [&](const auto& entry) { return entry.second.identifier == shown.identifier; });
                shown_[reply.value()] = shown;
                if (completion) completion(std::nullopt);
            });
}

void DBusNotifier::removeDelivered(const std::vector<std::string>& identifiers) {
    QMetaObject::invokeMethod(this, [this, identifiers] {
        for (const auto& identifier : identifiers) {
            const auto id = idShowing(identifier);
            if (!id) continue;
            // The entry goes before the service confirms, so an action arriving afterwards for
            // this id is ignored, and the later closing signal finds nothing to erase.
            shown_.erase(*id);
            QDBusMessage message = serviceCall("CloseNotification");
            message << static_cast<uint>(*id);
            connection_.asyncCall(message);
        }
    });
}

void DBusNotifier::actionInvoked(uint id, const QString& actionKey) {
    const auto shown = shown_.find(id);
    if (shown == shown_.end()) return;  // another program's notification
    std::shared_ptr<NotificationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
    }
    if (!delegate) return;
    // The category is the one stored when the notification was posted, so categories changed since
    // then do not alter how the action key is read.
    delegate->didReceive(fd::responseFor(shown->second.categoryIdentifier, actionKey.toStdString()), {});
}

// Erasing an id that is not in the table does nothing, which covers notifications already removed
// here.
void DBusNotifier::notificationClosed(uint id, uint) { shown_.erase(id); }

}  // namespace pelmox
