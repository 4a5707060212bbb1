// The desktop notifier against a real session bus started by the test (dbus-daemon) and a small
// notification service of the test's own on it, which records each call and sends the signals a
// person's clicks make.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include "App/Qt/DBusNotifier.h"
#include "Support/ChildProcess.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

constexpr const char* daemonBinary = "/usr/bin/dbus-daemon";
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString serviceInterface = QStringLiteral("org.freedesktop.Notifications");

// The first seven arguments of one Notify call, in the order of the D-Bus signature. handleMessage
// fills the struct by position, so the fields must keep this order.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// The notification service: it lives on its own thread, so that the notifier's blocking call at
// start-up is answered.
class FakeNotificationService final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Returning true tells QtDBus that the message was dealt with and a reply sent from here;
    // false leaves it to QtDBus as unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            // Announcing body-markup is what the escaping check depends on: a notifier that talks
            // to a markup server has to turn "<" into "&lt;" to show plain text.
            connection.send(message.createReply(QStringList{QStringLiteral("actions"), QStringLiteral("body"),
                                                            QStringLiteral("body-markup"), QStringLiteral("sound")}));
            return true;
        }
        if (member == QLatin1String("Notify")) {
            const auto args = message.arguments();
            std::lock_guard lock(mutex_);
            // The hints arrive still marshalled in a QDBusArgument, which a plain toMap() would
            // turn into an empty map; qdbus_cast unpacks them.
            notified_.push_back({args[0].toString(), args[1].toUInt(), args[2].toString(), args[3].toString(),
                                 args[4].toString(), qdbus_cast<QStringList>(args[5]),
                                 qdbus_cast<QVariantMap>(args[6])});
            // The call is stored before the reply leaves, so a test that has seen the completion
            // finds it in notified(). The id comes from the new size: 41 for the first call, 42
            // for the second. A replacing call gets a fresh id too, which lets a test see whether
            // the notifier goes on with the latest one. No id is 0, the value that means "replaces
            // nothing".
            connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(40 + notified_.size()))));
            return true;
        }
        if (member == QLatin1String("CloseNotification")) {
            std::lock_guard lock(mutex_);
            closed_.push_back(message.arguments()[0].toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Returns a copy made under the lock, because the service thread may append while the test
    // thread reads.
    std::vector<NotifyCall> notified() const {
        std::lock_guard lock(mutex_);
        return notified_;
    }
    std::vector<uint> closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<NotifyCall> notified_;
    std::vector<uint> closed_;
};

class RecordingDelegate final : public NotificationDelegate {
public:
    NotificationPresentation willPresent(const NotificationRequest&) override { return presentation; }
    void didReceive(const NotificationResponse& response, const std::function<void()>& completion) override {
        responses.push_back(response);
        if (completion) completion();
    }

    // What willPresent answers for each request. A test that wants a notification without sound
    // changes it before calling add.
    NotificationPresentation presentation{true, true};
    std::vector<NotificationResponse> responses;
};

// Gives each test a private bus in its own temporary folder, with two connections to it from this
// process: serverBus owns the notification name and sends the signals, clientBus is handed to the
// notifier. Calls therefore travel through the daemon as they would between two programs, and the
// desktop's own session bus is left alone.
class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(daemonBinary, X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
        test::qtApplication();
        const auto socket = dir / "bus";
        address = QStringLiteral("unix:path=") + QString::fromStdString(socket.string());
        bus.emplace(daemonBinary,
                    std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + address.toStdString()},
                    std::vector<std::string>{}, test::ChildProcess::Redirects{{}, dir / "bus.log"});
        // The daemon starts asynchronously, and its socket file shows that it has come up; a
        // connection tried before that would fail.
        struct stat info {};
        ASSERT_TRUE(test::eventuallyProcessingEvents([&] { return ::stat(socket.c_str(), &info) == 0; })) << "the bus did not start";

        serviceThread.start();
        // The move comes before the object is registered, so no call can reach it while it still
        // belongs to the test thread.
        service.moveToThread(&serviceThread);
        serverBus = QDBusConnection::connectToBus(address, QStringLiteral("pelmox-test-service"));
        ASSERT_TRUE(serverBus.isConnected()) << serverBus.lastError().message().toStdString();
        // The object is registered before the name, so whoever sees the name on the bus also finds
        // an object that answers.
        ASSERT_TRUE(serverBus.registerVirtualObject(servicePath, &service));
        ASSERT_TRUE(serverBus.registerService(serviceInterface));
        clientBus = QDBusConnection::connectToBus(address, QStringLiteral("pelmox-test-client"));
        ASSERT_TRUE(clientBus.isConnected());
    }

    // GoogleTest calls this even when SetUp skipped or failed half-way, so each step has to do no
    // harm when the connections were not made or the thread was not started.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("pelmox-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("pelmox-test-service"));
        // quit() only asks the event loop to end; wait() blocks until the thread has finished.
        // Destroying a QThread that still runs would abort the program.
        serviceThread.quit();
        serviceThread.wait();
    }

    // What a click of the person sends: the service's ActionInvoked signal.
    void invoke(uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(servicePath, serviceInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        serverBus.send(signal);
    }

    // Members go in reverse order: the connections first, then the service and its thread, then
    // the daemon, and last the folder that holds its socket and log.
    test::TempDir dir;
    QString address;
    std::optional<test::ChildProcess> bus;
    QThread serviceThread;
    FakeNotificationService service;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders until
    // SetUp assigns the real connections.
    QDBusConnection serverBus{QString()};
    QDBusConnection clientBus{QString()};
};

TEST_F(DBusNotifierTest, PostsReplacesAndClosesNotificationsAndAnswersClicks) {
    const auto notifier = DBusNotifier::forConnection(clientBus, 5000);
    ASSERT_TRUE(notifier);
    EXPECT_EQ(notifier->authorizationStatus(), NotificationAuthorizationStatus::authorized);
    const auto delegate = std::make_shared<RecordingDelegate>();
    notifier->setDelegate(delegate);
    notifier->setCategories({{"com.pelmox.lowpower", {{"OPEN_BATTERY_SETTINGS", "Open Battery Settings", true}}}});

    NotificationRequest request{"low-1", "Battery low", "Below <20%> & falling", "com.pelmox.lowpower", true};
    int completions = 0;
    std::optional<std::string> failure;
    const auto completion = [&](std::optional<std::string> error) {
        ++completions;
        failure = error;
    };
    notifier->add(request, completion);
    ASSERT_TRUE(test::eventuallyProcessingEvents([&] { return completions == 1; }));
    EXPECT_EQ(failure, std::nullopt);
    ASSERT_EQ(service.notified().size(), 1u);
    const NotifyCall first = service.notified()[0];
    EXPECT_EQ(first.appName, QStringLiteral("Pelmox"));
    // Nothing has been shown under "low-1" yet, so there is no id to replace.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.icon, QStringLiteral("com.pelmox.app"));
    EXPECT_EQ(first.summary, QStringLiteral("Battery low"));
    EXPECT_EQ(first.body, QStringLiteral("Below &lt;20%&gt; &amp; falling")) << "plain text on a markup server";
    // The list alternates key and label. The "default" key stands for a click on the notification
    // itself and has an empty label; the category's action follows with its title.
    EXPECT_EQ(first.actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("OPEN_BATTERY_SETTINGS"),
                                          QStringLiteral("Open Battery Settings")}));
    EXPECT_EQ(first.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.pelmox.app"));

    // The same identifier replaces the notification on screen.
    notifier->add(request, completion);
    ASSERT_TRUE(test::eventuallyProcessingEvents([&] { return completions == 2; }));
    // 41 is the id the service gave in answer to the first call, 40 + 1.
    EXPECT_EQ(service.notified().at(1).replacesId, 41u);

    // The second call was answered with 42, so clicks on the notification now carry that id; the
    // notifier must have let go of 41.
    invoke(42, QStringLiteral("OPEN_BATTERY_SETTINGS"));
    invoke(42, QStringLiteral("default"));
    invoke(7, QStringLiteral("default"));  // another program's notification
    ASSERT_TRUE(test::eventuallyProcessingEvents([&] { return delegate->responses.size() >= 2; }));
    // The wait ends at two responses. One more turn of the event loop gives a wrongly accepted
    // click on id 7 a chance to show up as a third before the exact count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(delegate->responses.size(), 2u);
    EXPECT_EQ(delegate->responses[0].categoryIdentifier, "com.pelmox.lowpower");
    EXPECT_EQ(delegate->responses[0].actionIdentifier, "OPEN_BATTERY_SETTINGS");
    EXPECT_EQ(delegate->responses[1].actionIdentifier, NotificationResponse::defaultActionIdentifier);

    // The unknown identifier has no id on the server, so one CloseNotification call is expected,
    // with the latest id of "low-1".
    notifier->removeDelivered({"low-1", "never-shown"});
    ASSERT_TRUE(test::eventuallyProcessingEvents([&] { return !service.closed().empty(); }));
    EXPECT_EQ(service.closed(), std::vector<uint>{42});
}

// Without a sound from the delegate, or without a category, the call carries neither.
TEST_F(DBusNotifierTest, TheDelegateDecidesTheSoundAndAQuietNotificationIsLowUrgency) {
    const auto notifier = DBusNotifier::forConnection(clientBus, 5000);
    ASSERT_TRUE(notifier);
    const auto delegate = std::make_shared<RecordingDelegate>();
    delegate->presentation = {false, false};
    notifier->setDelegate(delegate);
    int completions = 0;
    // The request asks for sound with its last field, yet the delegate's answer wins. The category
    // is nullopt, so the list of actions stays empty, without even the "default" pair.
    notifier->add({"top-off", "Scheduled top-off couldn't start", "Try again.", std::nullopt, true},
                  [&](std::optional<std::string>) { ++completions; });
    ASSERT_TRUE(test::eventuallyProcessingEvents([&] { return completions == 1; }));
    const NotifyCall call = service.notified().at(0);
    EXPECT_FALSE(call.hints.contains(QStringLiteral("sound-name")));
    EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).toUInt(), 0u);
    EXPECT_TRUE(call.actions.isEmpty());
}

TEST_F(DBusNotifierTest, ABusWithoutTheServiceGivesNoNotifier) {
    // The connection stays up and the object stays registered; only the name loses its owner. The
    // notifier must see that from the name and return null instead of an object that cannot
    // deliver.
    ASSERT_TRUE(serverBus.unregisterService(serviceInterface));
    EXPECT_FALSE(DBusNotifier::forConnection(clientBus, 5000));
}

}  // namespace
}  // namespace pelmox
