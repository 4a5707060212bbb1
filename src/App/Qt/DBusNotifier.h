#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "Platform/Desktop/Notifier.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Notifications through the desktop's notification service (org.freedesktop.Notifications) on
// a D-Bus bus: each request becomes a Notify call (see FreedesktopNotification), a request
// with the identifier of one still shown replaces it, and the service's ActionInvoked signals
// reach the delegate as responses. The service asks for no permission: authorization is
// granted. Calls may come from any thread; the bus is spoken to, and the delegate answered,
// on the thread the notifier lives on (the main thread).
class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT

public:
    // The session bus's service when there is a session bus (DBUS_SESSION_BUS_ADDRESS, or the
    // user's bus in XDG_RUNTIME_DIR; never one started on demand) and the service answers
    // within a second; nothing otherwise.
    static std::shared_ptr<DBusNotifier> forSessionBus();
    // The service on `connection`; nothing when it does not answer within `timeoutMs`.
    static std::shared_ptr<DBusNotifier> forConnection(const QDBusConnection& connection, int timeoutMs);

    void setDelegate(std::weak_ptr<NotificationDelegate> delegate) override;
    NotificationAuthorizationStatus authorizationStatus() const override;
    void requestAuthorization(std::function<void(bool granted)> completion) override;
    std::vector<NotificationCategory> categories() const override;
    void setCategories(std::vector<NotificationCategory> categories) override;
    void add(NotificationRequest request, std::function<void(std::optional<std::string> error)> completion) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown {
        std::string identifier;
        std::string categoryIdentifier;
    };

    DBusNotifier(const QDBusConnection& connection, bool serverReadsMarkup);
    void post(NotificationRequest request, std::function<void(std::optional<std::string> error)> completion);
    std::optional<std::uint32_t> idShowing(const std::string& identifier) const;

    QDBusConnection connection_;
    const bool serverReadsMarkup_;
    Logger log_{"com.pelmox.app", "Notifications"};
    mutable std::mutex mutex_;  // guards the delegate and the categories
    std::weak_ptr<NotificationDelegate> delegate_;
    std::vector<NotificationCategory> categories_;
    std::map<std::uint32_t, Shown> shown_;  // by the service's id; the owning thread only
};

}  // namespace pelmox
