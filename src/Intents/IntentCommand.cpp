/*
 * Runs a single intent from the command line against a simulated Mac and prints its answer.
 * Arguments are settled first, so help and usage errors return before the simulated Mac is opened.
 * The chosen table entry is then performed with an environment whose functions call services built
 * on that Mac. Answers go to the output stream, and error messages to the error stream.
 */
#include "Intents/IntentCommand.h"

#include <exception>
#include <memory>

#include "Intents/AppIntents.h"
#include "Platform/Simulated/Desktop/SimulatedUrlOpener.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/System/CommandLine.h"
#include "Services/ChargeLimit/ChargeLimitController.h"
#include "Services/Readers/MacModelService.h"

namespace pelmox {
namespace {

// The list comes from the intent table, so a new entry shows up without a change here. The
// parameter receives the normal output stream when help was asked for.
void printUsage(std::ostream& err) {
    err << "usage: Pelmox intent <command>\nRuns one app intent on the simulated Mac and prints its answer.\ncommands:\n";
    for (const auto& intent : appIntents()) {
        err << "  " << intent.command << "  (" << intent.title << ")\n";
    }
}

// Every reading goes to the simulated Mac's registry afresh, as the intents ask.
IntentEnvironment simulatedMacEnvironment(const std::shared_ptr<SimulatedMac>& mac) {
    const auto systemInfo = std::make_shared<SimulatedSystemInfo>(mac);
    const auto models = std::make_shared<MacModelService>(systemInfo, std::make_shared<SimulatedPowerSources>(mac));
    const auto registry = std::make_shared<SimulatedRegistry>(mac);
    const auto settings =
        std::make_shared<ChargeLimitController>(std::make_shared<SimulatedUrlOpener>(mac), nullptr, systemInfo);
    IntentEnvironment environment;
    // The services are local to this function, so each closure copies the shared pointer it needs.
    // That keeps them alive for as long as the returned environment or a copy of it exists.
    environment.isLaptop = [models] { return models->hasBattery(); };
    environment.readSnapshot = [registry] { return IntentBatteryReader::readSnapshot(*registry); };
    environment.openBatterySettings = [settings] { return settings->openSystemBatterySettings(); };
    return environment;
}

}  // namespace

int runIntentCommand(const std::vector<std::string_view>& arguments, const Paths& paths, std::ostream& out,
                     std::ostream& err) {
    // Handled before the lookup, which would otherwise report the option as an unknown command.
    if (arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "-h")) {
        printUsage(out);
        return 0;
    }
    // The lookup runs only for exactly one argument. A wrong count also leaves the pointer null,
    // so both kinds of mistake meet in the block below, which picks the message.
    const AppIntentEntry* intent = arguments.size() == 1 ? findAppIntent(arguments.front()) : nullptr;
    if (intent == nullptr) {
        if (arguments.empty()) {
            err << "Pelmox: intent needs a command\n";
        } else if (arguments.size() > 1) {
            err << "Pelmox: intent takes one command, not " << arguments.size() << "\n";
        } else {
            err << "Pelmox: unknown intent command \"" << arguments.front() << "\"\n";
        }
        printUsage(err);
        return exitUsageError;
    }
    std::shared_ptr<SimulatedMac> mac;
    try {
        // A failure to open is reported with status 1, apart from the usage-error status above.
        mac = SimulatedMac::open(paths.simulatedMacDir, Clock::system());
    } catch (const std::exception& error) {
        err << "Pelmox: cannot open the simulated Mac: " << error.what() << "\n";
        return 1;
    }
    // The environment is a temporary that lives until the end of this statement, long enough for
    // perform to use it. Texts such as "Unable to read battery" are normal answers and still lead
    // to status 0.
    const std::string answer = intentValueText(intent->perform(simulatedMacEnvironment(mac)));
    // Opening the settings yields empty text, and then not even a blank line is printed.
    if (!answer.empty()) out << answer << "\n";
    return 0;
}

}  // namespace pelmox
