#include "App/PelmoxProgram.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "App/AppDelegate.h"
#include "App/PelmoxApp.h"
#include "App/Qt/QtMainQueue.h"
#include "Intents/IntentCommand.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/InProcessLogStore.h"
#include "Platform/Logging/Logger.h"
#include "Platform/System/TerminationSignals.h"

namespace pelmox {
namespace {

LogLevel levelFromEnvironment() {
    const char* text = std::getenv("PELMOX_LOG_LEVEL");
    if (text == nullptr) return LogLevel::info;
    const std::string_view name(text);
    for (auto level : {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::warning,
                       LogLevel::error, LogLevel::fault}) {
        if (logLevelName(level) == name) return level;
    }
    return LogLevel::info;
}

}  // namespace

int runPelmox(int argc, char** argv) {
    // Intents answer and exit before any part of the application starts.
    if (argc >= 2 && std::string_view(argv[1]) == "intent") {
        return runIntentCommand(std::vector<std::string_view>(argv + 2, argv + argc), Paths::fromEnvironment(),
                                std::cout, std::cerr);
    }
    // Blocks the termination signals before any other thread exists.
    TerminationSignals signals;
    PelmoxApp app(argc, argv, NotificationCenter::shared());
    // From now until the application goes, each signal, one that came during its construction
    // included, asks the event loop to end, as "Quit Pelmox" does.
    QCoreApplication* const application = QCoreApplication::instance();
    const TerminationSignals::Delivery quitOnSignal(signals, [application](int) {
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    auto mainQueue = std::make_shared<QtMainQueue>();

    const Paths paths = Paths::fromEnvironment();
    LogSystem::configureFile({paths.logDir(), "pelmox"});
    LogSystem::setMinimumLevel(levelFromEnvironment());
    // This run's own log, for a diagnostic report when the log tool cannot be used.
    const auto inProcessLog = InProcessLogStore::install();

    AppDelegate delegate(app, mainQueue, paths, inProcessLog);
    switch (delegate.launch()) {
        case AppDelegate::Launch::failed: return 1;
        case AppDelegate::Launch::secondCopy: return 0;
        case AppDelegate::Launch::refused:
        case AppDelegate::Launch::running: break;
    }
    const int exitCode = app.exec();
    delegate.terminate();
    return exitCode;
}

}  // namespace pelmox
