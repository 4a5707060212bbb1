#include "App/PelmoxApp.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "MenuBar/AppIcon.h"

namespace pelmox {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process with abort() when no platform can start, as with a DISPLAY nobody
// answers, after a few lines of its own. While the application object is built, its messages
// are held back; a fatal one becomes one line that says what to do and exit status 1, and the
// others are passed on once the application exists.
class PlatformStartGuard {
public:
    PlatformStartGuard() { previous_ = qInstallMessageHandler(&PlatformStartGuard::hold); }
    ~PlatformStartGuard() {
        qInstallMessageHandler(previous_);
        for (const auto& message : held()) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
            qt_message_output(message.type, context, message.text);
        }
        held().clear();
    }
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

private:
    struct Message {
        QtMsgType type;
        std::string category;
        QString text;
    };

    static std::vector<Message>& held() {
        static std::vector<Message> messages;
        return messages;
    }

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtFatalMsg) {
            held().push_back({type, context.category != nullptr ? context.category : "default", text});
            return;
        }
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr,
                     "Pelmox: cannot open the display (DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\"); run it on a desktop "
                     "session, or with DISPLAY and WAYLAND_DISPLAY unset to run without one\n",
                     display != nullptr ? display : "", wayland != nullptr ? wayland : "");
        std::fflush(stderr);
        std::_Exit(1);
    }

    QtMessageHandler previous_ = nullptr;
};

}  // namespace

bool PelmoxApp::chooseHeadlessPlatformIfNoDisplay() {
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

// A moving picture repaints small areas every frame (the hero's pulses, the popover's diagram).
// Through X shared memory, Qt waits for the server to finish reading the shared image before each
// paint, a round trip a frame that costs this program and the server more than sending a frame's
// few kilobytes through the socket; a whole-window repaint (a scroll) costs the server a little
// more that way. Left as the user set it.
void PelmoxApp::sendFramesThroughTheDisplaySocket() { setenv("QT_XCB_NO_MITSHM", "1", 0); }

PelmoxApp::PelmoxApp(int& argc, char** argv, NotificationCenter& notifications) {
    chooseHeadlessPlatformIfNoDisplay();
    sendFramesThroughTheDisplaySocket();
    {
        const PlatformStartGuard guard;
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    // Qt sets the C library's locale from the environment; numbers in files, SQL and logs are
    // written the same way whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Pelmox"));
    // The desktop entry's name, which ties windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppIcon::name));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(AppIcon::render(256))));
    QApplication::setQuitOnLastWindowClosed(false);
    commands_ = std::make_unique<ApplicationCommands>(notifications);
}

PelmoxApp::~PelmoxApp() {
    commands_.reset();
    application_.reset();
}

bool PelmoxApp::hasDisplay() const {
    const QString platform = QApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int PelmoxApp::exec() { return QApplication::exec(); }

}  // namespace pelmox
