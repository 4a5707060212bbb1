#include "App/PelmoxProgram.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include "App/AppDelegate.h"
#include "App/PelmoxApp.h"
#include "App/Qt/QtCommandLine.h"
#include "Views/Shared/QtMainQueue.h"
#include "Intents/IntentCommand.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SystemClock.h"
#include "Platform/Files/Paths.h"
#include "Platform/Diagnostics/InProcessLogStore.h"
#include "Platform/Logging/Logger.h"
#include "Platform/System/CommandLine.h"
#include "Platform/System/TerminationSignals.h"

namespace pelmox {
namespace {

constexpr const char* usage =
    "usage: Pelmox [--help] [--version]\n"
    "       Pelmox intent <command>\n"
    "The Pelmox power and battery monitor: a menu-bar icon and a popover with the live power, the\n"
    "battery and the charger, and a history of readings, on the simulated Mac. It runs until\n"
    "\"Quit Pelmox\", Ctrl-C, SIGTERM or SIGHUP; without a display it runs headless.\n"
    "  intent <command>  run one app intent and print its answer (Pelmox intent --help lists them)\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n"
    "Settings: $XDG_CONFIG_HOME/Pelmox/defaults.json; logs: $XDG_STATE_HOME/Pelmox/logs (read them\n"
    "with pelmox-log show); the history: $XDG_DATA_HOME/Pelmox/pelmox.db.\n";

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

// Launches the application's services, runs the event loop and takes the services down again;
// the exit code.
int runDelegate(PelmoxApp& app, NotificationCenter& notifications, const std::shared_ptr<QtMainQueue>& mainQueue,
                const Paths& paths, const std::shared_ptr<InProcessLogStore>& inProcessLog) {
    AppDelegate delegate(app, notifications, mainQueue, paths, inProcessLog);
    // Where a person finds what this run writes, or that another copy runs.
    switch (delegate.launch(std::cout)) {
        case AppDelegate::Launch::failed: return 1;
        case AppDelegate::Launch::secondCopy: return 0;
        case AppDelegate::Launch::refused:
        case AppDelegate::Launch::running: break;
    }
    const int exitCode = app.exec();
    delegate.terminate();
    return exitCode;
}

}  // namespace

int runPelmox(int argc, char** argv) {
    // The command line is read before any part of the application starts, so that help, the
    // version and intents need no display.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (const auto exit = parseQtCommandLine(parser, "Pelmox", usage, argc, argv, std::cout, std::cerr)) return *exit;
    if (const QStringList words = parser.positionalArguments(); !words.isEmpty()) {
        if (words.front() != QLatin1String("intent")) {
            std::cerr << "Pelmox: unknown command \"" << words.front().toStdString() << "\"\n" << usage;
            return exitUsageError;
        }
        std::vector<std::string> texts;
        for (const QString& word : words.mid(1)) texts.push_back(word.toStdString());
        return runIntentCommand(std::vector<std::string_view>(texts.begin(), texts.end()), Paths::fromEnvironment(),
                                std::cout, std::cerr);
    }
    // Blocks the termination signals before any other thread exists. SIGHUP comes when the
    // terminal it was started from closes.
    TerminationSignals signals({SIGHUP});
    // The one notification centre of the program, handed to everything the program makes.
    NotificationCenter& notifications = NotificationCenter::shared();
    PelmoxApp app(argc, argv, notifications);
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

    const int exitCode = runDelegate(app, notifications, mainQueue, paths, inProcessLog);
    // Every timer and clock callback ends before the application object goes: a frame of an
    // animation falling due while it is destroyed would post to it.
    SystemClock::shutdownSystem();
    return exitCode;
}

}  // namespace pelmox
