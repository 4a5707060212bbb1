#include "PelmoxHelper/HelperDaemon.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Helper/HelperVersion.h"
#include "PelmoxHelper/HelperDaemonConfig.h"
#include "PelmoxHelper/HelperImpl.h"
#include "PelmoxHelper/HelperListeningSocket.h"
#include "PelmoxHelper/HelperSimulatedMacFolders.h"
#include "PelmoxHelper/HelperSocketListener.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/PinnedDirectory.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachineLidState.h"
#include "Platform/Simulated/PowerManagement/SimulatedMachinePowerEvents.h"
#include "Platform/Simulated/PowerManagement/SimulatedPowerAssertions.h"
#include "Platform/Simulated/PowerManagement/SimulatedSleepSetting.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/System/CommandLine.h"
#include "Platform/System/TerminationSignals.h"

namespace pelmox {
namespace {

constexpr int exitUnavailable = 1;

const char* const usage =
    "usage: PelmoxHelper [--config FILE]\n"
    "The privileged helper daemon of Pelmox: it holds the battery at the charge limit, runs force\n"
    "discharge and top-up, and serves the clients its config admits over a Unix socket.\n"
    "  --config FILE  the daemon's config (default /etc/pelmox/helper.json)\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n";

// The config file named by `--config FILE`, the default without one; the exit status instead
// when the program ends here (help, version or a usage error).
std::variant<std::filesystem::path, int> configFileArgument(int argc, char** argv) {
    CommandLine commandLine("PelmoxHelper", usage, {{"config", true}});
    if (const auto exit = commandLine.parse({argv + 1, argv + argc}, std::cout, std::cerr)) return *exit;
    if (!commandLine.positional().empty()) {
        return commandLine.usageError("unexpected argument " + commandLine.positional().front(), std::cerr);
    }
    const auto file = commandLine.value("config").value_or(HelperDaemonConfig::defaultFile);
    if (file.empty()) return commandLine.usageError("--config needs a file", std::cerr);
    return std::filesystem::path(file);
}

struct DaemonConfig {
    HelperDaemonConfig config;
    HelperPeerCheck peerCheck;
};

// A daemon without a usable config does not start: a service manager sees it fail, and the
// person reads why on standard error and in the log.
std::optional<DaemonConfig> loadConfig(const std::filesystem::path& file, const Logger& bootLog) {
    auto loaded = HelperDaemonConfig::load(file, ::geteuid());
    if (!loaded.config) {
        bootLog.fault("cannot use the config: {}", loaded.problem);
        return std::nullopt;
    }
    HelperDaemonConfig& config = *loaded.config;
    return DaemonConfig{config, HelperPeerCheck::allow(config.allowedClientUids, config.allowedClientExecutables)};
}

// Throws std::runtime_error when the simulated Mac cannot be opened. Sleep and wake reach the
// helper on `mainQueue`.
std::shared_ptr<HelperImpl> bootHelper(const HelperDaemonConfig& config, const HelperSimulatedMacFolders& folders,
                                       std::shared_ptr<MainQueue> mainQueue) {
    const auto clock = Clock::system();
    const auto controller = folders.controller.path();
    // The simulated battery follows the charge-control keys and the native limit this helper
    // writes into its own folder; the machine itself is only read.
    SimulatedMac::Options macOptions;
    macOptions.controllerDirectory = controller;
    macOptions.readOnly = true;
    auto mac = SimulatedMac::open(folders.machine.path(), clock, macOptions);

    HelperImpl::Dependencies dependencies;
    dependencies.clock = clock;
    dependencies.smc = std::make_shared<SimulatedSmcConnection>(
        controller, SimulatedSmcStore::keySetForDirectory(folders.machine.path()));
    // The system's smart-charge client exists from the version that offers its own limit.
    SimulatedSmartChargeConfig smartCharge;
    smartCharge.frameworkPresent = systemOffersChargeLimit(SimulatedSystemInfo(mac).operatingSystemVersion());
    dependencies.smartCharge = std::make_shared<SimulatedSmartCharge>(smartCharge, controller);
    dependencies.stateDirectory = config.stateDirectory;
    dependencies.powerAssertions = std::make_shared<SimulatedPowerAssertions>(clock);
    dependencies.sleepSetting = std::make_shared<SimulatedSleepSetting>(controller);
    dependencies.registry = std::make_shared<SimulatedRegistry>(mac);
    dependencies.powerSources = std::make_shared<SimulatedPowerSources>(mac);
    dependencies.lidState = std::make_shared<SimulatedMachineLidState>(mac);
    dependencies.powerEvents = SimulatedMachinePowerEvents::create(mac, std::move(mainQueue));
    dependencies.helperVersion = std::string(helperReleaseVersion);
    dependencies.clientReleaseDelay = config.clientReleaseDelay;
    return HelperImpl::create(std::move(dependencies));
}

// The command object behind the socket. quit is not run on the listener thread: it goes to the
// main loop like a signal, so the listener stops reading before the keys are restored.
class CommandObjectHandler final : public HelperRequestHandler {
public:
    CommandObjectHandler(std::shared_ptr<HelperImpl> helper, std::function<void()> onQuit)
        : helper_(std::move(helper)), onQuit_(std::move(onQuit)) {}

    void clientDidConnect() override { helper_->clientDidConnect(); }
    void clientDidDisconnect() override { helper_->clientDidDisconnect(); }

    void handle(const HelperRequest& request, const HelperPeer& peer, Reply reply) override {
        if (request.method == HelperMethod::quit) return onQuit_();
        HelperCallerIdentity caller;
        caller.pid = static_cast<std::int32_t>(peer.pid);
        caller.signingID = peer.executable.string();
        caller.teamID = std::to_string(peer.uid);
        helper_->handle(request, std::move(reply), caller);
    }

private:
    std::shared_ptr<HelperImpl> helper_;
    std::function<void()> onQuit_;
};

const char* signalMessage(int signalNumber) {
    switch (signalNumber) {
        case SIGINT: return "SIGINT — shutting down gracefully";
        case SIGHUP: return "SIGHUP — shutting down gracefully";
        case SIGQUIT: return "SIGQUIT — shutting down gracefully";
        default: return "SIGTERM — shutting down gracefully";
    }
}

}  // namespace

int runHelperDaemon(int argc, char** argv) {
    const auto argument = configFileArgument(argc, argv);
    if (const int* exit = std::get_if<int>(&argument)) return *exit;
    const auto& configFile = std::get<std::filesystem::path>(argument);

    const auto mainQueue = std::make_shared<PumpedMainQueue>();
    std::function<void(int)> onSignal;  // set once the daemon serves; runs on the main loop
    // SIGHUP, SIGQUIT and SIGABRT from another process get the same graceful end as SIGTERM:
    // whatever ends the daemon puts the keys back first. The user signals mean nothing to it,
    // so they neither end it nor disturb it.
    TerminationSignals signals(
        [&mainQueue, &onSignal](int number) {
            mainQueue->post([&onSignal, number] {
                if (onSignal) onSignal(number);
            });
        },
        {SIGHUP, SIGQUIT, SIGABRT});
    std::signal(SIGUSR1, SIG_IGN);
    std::signal(SIGUSR2, SIG_IGN);
    LogSystem::setStderrLevel(LogLevel::notice);
    const Logger bootLog{"com.pelmox.app.helper", "Boot"};

    bootLog.notice("PelmoxHelper starting pid={} config={}", ::getpid(), configFile);
    const auto loaded = loadConfig(configFile, bootLog);
    if (!loaded) return exitUnavailable;
    const DaemonConfig& daemon = *loaded;

    std::optional<HelperListeningSocket> socket;
    std::optional<HelperSimulatedMacFolders> folders;
    std::shared_ptr<HelperImpl> helper;
    try {
        // Opened first: a daemon that cannot serve touches no hardware.
        socket.emplace(HelperListeningSocket::open(daemon.config.socketPath, ::geteuid()));
        folders.emplace(HelperSimulatedMacFolders::open(daemon.config, ::geteuid()));
        // Checked (and made, 0700) here, so that a state folder reached through someone's link
        // stops the daemon before it writes anything; every write walks the path again.
        PinnedDirectory::open(daemon.config.stateDirectory, 0700, {::geteuid()});
        bootLog.notice("simulated Mac {} (read only), its controller {}", folders->machine.name(),
                       folders->controller.name());
        helper = bootHelper(daemon.config, *folders, mainQueue);
    } catch (const std::exception& error) {
        bootLog.fault("cannot start: {}", error.what());
        return exitUnavailable;
    }

    std::optional<HelperSocketListener> listener;
    bool ending = false;
    const auto end = [&](const std::function<void()>& shutdown) {
        if (ending) return;  // a second signal changes nothing
        ending = true;
        listener->stop();
        shutdown();  // ends the process
        mainQueue->quit();
    };
    auto handler = std::make_shared<CommandObjectHandler>(helper, [&mainQueue, &end, &helper] {
        mainQueue->post([&end, &helper] { end([&helper] { helper->quit(); }); });
    });
    listener.emplace(std::move(*socket), daemon.peerCheck, handler);
    onSignal = [&](int number) {
        if (number == SIGABRT) return end([&helper] { helper->abortSignalReceived(); });
        bootLog.notice(signalMessage(number));
        end([&helper] { helper->shutdownGracefully(); });
    };
    listener->start();
    mainQueue->run();
    return 0;
}

}  // namespace pelmox
