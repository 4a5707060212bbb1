#include "App/PelmoxApp.h"

#include <clocale>
#include <cstdlib>

#include <QApplication>

namespace pelmox {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool PelmoxApp::chooseHeadlessPlatformIfNoDisplay() {
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

PelmoxApp::PelmoxApp(int& argc, char** argv, NotificationCenter& notifications) {
    chooseHeadlessPlatformIfNoDisplay();
    application_ = std::make_unique<QApplication>(argc, argv);
    // Qt sets the C library's locale from the environment; numbers in files, SQL and logs are
    // written the same way whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Pelmox"));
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
