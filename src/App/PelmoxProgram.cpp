#include "App/PelmoxProgram.h"

#include <cstdlib>
#include <string_view>

#include "Platform/Logger.h"
#include "Platform/Paths.h"
#include "Platform/PumpedMainQueue.h"
#include "Platform/TerminationSignals.h"
#include "Platform/UserDefaults.h"
#include "Services/SettingsManager.h"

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

int runPelmox(int, char**) {
    PumpedMainQueue mainQueue;
    // Blocks the termination signals before any other thread exists.
    TerminationSignals signals([&mainQueue](int) { mainQueue.quit(); });

    const Paths paths = Paths::fromEnvironment();
    LogSystem::configureFile({paths.logDir(), "pelmox"});
    LogSystem::setMinimumLevel(levelFromEnvironment());
    const Logger log{"com.pelmox.app", "App"};

    SettingsManager& settings = SettingsManager::shared();
    log.notice("Pelmox started; settings {}, data {}, logs {}, simulated Mac {}",
               UserDefaults::standard().file(), paths.userDataDir(), paths.logDir(),
               paths.simulatedMacDir);
    log.info("Menu bar mode {}", std::string(rawValue(settings.settings.get().effectiveMenuBarMode())));

    mainQueue.run();
    log.notice("Pelmox stopping");
    return 0;
}

}  // namespace pelmox
