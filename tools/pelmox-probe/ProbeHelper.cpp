/*
 * Carries out the helper verbs of the probe, by one of two routes. Status, approve and revoke talk
 * straight to the simulated service and return at once; enable, disable and reset build a helper
 * manager and pump a main queue until the operation ends or a time limit passes. The folders are
 * settled before the platform is built, because the service and the manager both come from it.
 * Results and value changes go to one stream, errors and the usage that follows them to the other,
 * and the return value is the exit status.
 */
#include "ProbeHelper.h"

#include "Probe.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/Paths.h"
#include "Platform/Simulated/PowerManagement/SimulatedExternalDisplay.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/System/CommandLine.h"
#include "Services/HelperClient/HelperManagerSetup.h"
#include "Services/HelperClient/HelperRegistrationPolicy.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox::probe {
namespace {

// Upper bound for the queue in runOperation; without it an operation that never completes would
// keep the probe running.
constexpr auto operationLimit = std::chrono::seconds(90);

std::string flag(bool value) { return value ? "true" : "false"; }

// Prints each published value of the manager when it changes, one line per change.
class TransitionPrinter {
public:
    // Each watch call prints the starting value at once and then follows the changes, so the order
    // of these calls is the order of the opening lines.
    TransitionPrinter(HelperManager& manager, std::ostream& out) : out_(out) {
        watch(manager.status, "status", [](const HelperStatus& s) { return describe(s); });
        watch(manager.rawDaemonStatus, "rawDaemonStatus", [](HelperServiceStatus s) { return describe(s); });
        watch(manager.isConnecting, "isConnecting", flag);
        // Without a state the text is "none"; a state with limit 80 and no version reads "limit 80
        // %, version unknown".
        watch(manager.helperState, "helperState", [](const std::optional<HelperState>& state) {
            if (!state) return std::string("none");
            return "limit " + std::to_string(state->chargeLimit) + " %, version " +
                   state->helperVersion.value_or("unknown");
        });
        watch(manager.helperOutdated, "helperOutdated", flag);
        watch(manager.staleHelperPhase, "staleHelperPhase", [](StaleHelperPhase p) { return describe(p); });
        watch(manager.requiresFullBTMReset, "requiresFullBTMReset", flag);
        watch(manager.launchdOverrideDetected, "launchdOverrideDetected", flag);
        watch(manager.bundleNotInstalledDetected, "bundleNotInstalledDetected", flag);
    }

private:
    template <typename T, typename Describe>
    void watch(Published<T>& value, const char* name, Describe describeValue) {
        // The last text sits behind a shared pointer because the callback outlives this call and,
        // as a lambda that is not mutable, could not change a plain captured copy.
        auto last = std::make_shared<std::string>(describeValue(value.get()));
        out_ << name << ": " << *last << "\n";
        // Texts are compared, not values, so a change that the description does not show prints
        // nothing. After "false", a second false is dropped and a true prints "false -> true".
        subscriptions_.push_back(value.subscribe([this, name, last, describeValue](const T& current) {
            const std::string text = describeValue(current);
            if (text == *last) return;
            out_ << name << ": " << *last << " -> " << text << "\n";
            *last = text;
        }));
    }

    std::ostream& out_;
    // Kept as long as the printer. The callbacks capture its address, so the printer has to stay
    // where it was built.
    std::vector<Subscription> subscriptions_;
};

// Runs one operation of the manager to its end on a main queue of its own.
int runOperation(const std::string& verb, const SimulatedHelperPlatform& platform, const Paths& paths,
                 std::ostream& out, std::ostream& err) {
    auto queue = std::make_shared<PumpedMainQueue>();
    auto clock = Clock::system();
    NotificationCenter notifications;
    HelperManagerInputs inputs;
    inputs.openLoginItemsSettings = [&out] { out << "(System Settings opened at Login Items)\n"; };
    if (auto mac = SimulatedMac::open(paths.simulatedMacDir, clock)) {
        inputs.displays = std::make_shared<SimulatedExternalDisplay>(mac);
    }
    auto manager =
        makeHelperManager(platform, std::move(inputs), queue, clock, SettingsManager::shared(), notifications);
    // Declared after the manager so that it is destroyed first, and created before the operation
    // starts so that the starting values are printed ahead of any change.
    TransitionPrinter printer(*manager, out);

    // Has three states: empty while the operation has not ended, a null pointer after success, and
    // the exception after a failure.
    std::optional<std::exception_ptr> outcome;
    auto finish = [&outcome, queue](std::exception_ptr error) {
        outcome = error;
        queue->quit();
    };
    // helperVerb passes on just these three verbs, so one operation starts; with another verb the
    // queue would wait for the limit.
    if (verb == "enable") startDetached(manager->enable(true), finish);
    if (verb == "disable") startDetached(manager->disable(), finish);
    if (verb == "reset") startDetached(manager->resetHelper(), finish);
    // When the limit passes, the outcome is still empty, which is how the check after run() tells
    // a timeout from a finished operation.
    clock->callAfter(operationLimit, [queue] { queue->quit(); });
    queue->run();
    if (!outcome) {
        err << "pelmox-probe: helper " << verb << " did not finish within " << operationLimit.count() << " s\n";
        return 1;
    }
    if (*outcome) {
        err << "pelmox-probe: helper " << verb << " failed: " << describeException(*outcome) << "\n";
        return 1;
    }
    out << "helper " << verb << ": done\n";
    return 0;
}

void printStatus(const SimulatedHelperService& service, std::ostream& out) {
    const auto pid = service.runningDaemonPid();
    out << "registration: " << describe(service.status()) << "\n"
        << "registrationFile: " << service.config().registrationFile.string() << "\n"
        << "daemon: " << (pid ? "running, pid " + std::to_string(*pid) : std::string("not running")) << "\n"
        << "socket: " << service.config().socketPath().string() << "\n";
}

void printHelperUsage(std::ostream& err) {
    err << "usage: pelmox-probe helper <status|enable|disable|reset|approve|revoke> [--sim-dir DIR] [--smc-dir DIR]\n"
           "Drives the helper daemon's registration and connection as the battery-control switch does.\n"
           "  status   the daemon's registration, its file and the development daemon\n"
           "  enable   register the helper daemon and connect, as the battery-control switch does\n"
           "  disable  reset the charge keys, stop the daemon and unregister it\n"
           "  reset    unregister and register the daemon again\n"
           "  approve  allow the registered daemon, as a person does in System Settings\n"
           "  revoke   withdraw that approval\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "A build that is not installed registers only with PELMOX_ALLOW_DEV_HELPER=1.\n";
}

}  // namespace

int helperVerb(std::span<const char* const> args, std::ostream& out, std::ostream& err) {
    std::ostringstream usage;
    printHelperUsage(usage);
    // Comes before the check for a verb and the parsing of folders, so that a request for help or
    // the version needs neither.
    if (const auto exit = CommandLine::answerHelpOrVersion({args.begin(), args.end()}, "pelmox-probe", usage.str(), out)) {
        return *exit;
    }
    if (args.empty()) {
        printHelperUsage(err);
        return exitUsageError;
    }
    const std::string verb = args[0];
    Paths paths = Paths::fromEnvironment();
    // The check above guarantees a first element to drop. Options are parsed before the verb is
    // judged, so a bad option is reported even when the verb is unknown too.
    const auto folders = parseSimulatedMacFolders(args.subspan(1), err);
    if (!folders) {
        printHelperUsage(err);
        return exitUsageError;
    }
    paths.simulatedMacDir = folders->simDir;
    paths.simulatedSmcDir = folders->smcDir;
    const auto platform = SimulatedHelperPlatform::forPaths(paths);
    if (verb == "status") {
        printStatus(*platform.service, out);
        return 0;
    }
    if (verb == "approve" || verb == "revoke") {
        // The status is read once before and once after the change, so one line shows both; revoke
        // passes false.
        out << "registration: " << describe(platform.service->status());
        platform.service->setApproved(verb == "approve");
        out << " -> " << describe(platform.service->status()) << "\n";
        return 0;
    }
    if (verb == "enable" || verb == "disable" || verb == "reset") {
        return runOperation(verb, platform, paths, out, err);
    }
    err << "pelmox-probe: unknown helper verb \"" << verb << "\"\n";
    printHelperUsage(err);
    return exitUsageError;
}

}  // namespace pelmox::probe
