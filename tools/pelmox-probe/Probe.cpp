/*
 * Runs one reading of a simulated Mac per call and prints it as JSON. The run function answers
 * help and version, hands "helper" with its arguments to helperVerb, and looks other names up in
 * the verb table. The folder options are parsed before a verb starts. Each verb in the table then
 * builds its own Machine, reads through the services it needs and returns the exit code, so no
 * state passes from one verb to another.
 */
#include "Probe.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/TopologyBuilder.h"
#include "Models/Power/ComponentPowerValidator.h"
#include "Models/Power/PowerPhase.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/Paths.h"
#include "Platform/System/CommandLine.h"
#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerRails.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/Simulated/SimulatedThermalSource.h"
#include "Power/BatteryDiagnosticsBuilder.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "ProbeHelper.h"
#include "ProbeJson.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/IOReportPowerProvider.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"
#include "Services/Readers/SMCPowerRailReader.h"
#include "Services/Readers/ThermalMonitor.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"

namespace pelmox::probe {
namespace {

using Options = SimulatedMacFolders;

// The simulated Mac lives in simDir but is told to find the controller in smcDir, which may be
// another folder. The remaining options keep their defaults.
std::shared_ptr<SimulatedMac> openMac(const Options& options, const std::shared_ptr<Clock>& clock) {
    SimulatedMac::Options macOptions;
    macOptions.controllerDirectory = options.smcDir;
    return SimulatedMac::open(options.simDir, clock, macOptions);
}

// The simulated Mac and the readers on top of it, as the application wires them.
struct Machine {
    explicit Machine(const Options& options)
        : clock(Clock::system()),
          mac(openMac(options, clock)),
          registry(std::make_shared<SimulatedRegistry>(mac)),
          powerSources(std::make_shared<SimulatedPowerSources>(mac)),
          connectionTypes(std::make_shared<ConnectionTypeService>(registry, clock)) {}

    // Members are initialised in the order they are declared, and each one below uses those above
    // it: the Mac needs the clock, the registry and power sources need the Mac, and the connection
    // types need the registry. Reordering these lines would pass on pointers that are not yet set.
    std::shared_ptr<Clock> clock;
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedRegistry> registry;
    std::shared_ptr<SimulatedPowerSources> powerSources;
    std::shared_ptr<ConnectionTypeService> connectionTypes;
};

// One reading as the power monitor would take it on its first tick: the registry first, the
// power-sources description when the registry gives nothing.
int snapshotVerb(const Options& options, std::ostream& out, std::ostream& err) {
    Machine machine(options);
    IOKitPowerProvider registryProvider(machine.registry, machine.powerSources, machine.connectionTypes, machine.clock);
    IOPSFallbackProvider fallbackProvider(machine.powerSources, machine.clock);
    // Goes into the output, so the reader can tell which of the two providers gave the snapshot.
    std::string source = "registry";
    auto snapshot = registryProvider.fetchSnapshot();
    if (!snapshot) {
        source = "powerSources";
        snapshot = fallbackProvider.fetchSnapshot();
    }
    if (!snapshot) {
        err << "pelmox-probe: no power reading from the registry or the power sources\n";
        return 1;
    }
    // A single reading has nothing to smooth, and the probe was not just woken.
    const double watts = snapshot->rawWattage();
    // Fixed values, not readings: the thermal state is passed as nominal whatever the simulated
    // Mac says, so the printed phase does not follow the thermal verb.
    const PowerPhaseDetectionContext context{ThermalState::nominal, std::numeric_limits<double>::infinity()};
    // ordered_json keeps the keys in the order written here, where the plain json type would sort
    // them by name.
    nlohmann::ordered_json result{
        {"source", source},
        {"simulatedMacDir", options.simDir.string()},
        {"snapshot", toJson(*snapshot)},
        {"derived", {{"rawWattage", watts},
                     {"batteryPercentage", snapshot->batteryPercentage()},
                     {"batteryHealth", snapshot->batteryHealth()},
                     {"temperature_C", snapshot->temperature_C()}}},
        {"phase", phaseJson(powerPhaseFrom(*snapshot, watts, context))},
        {"diagnostics", toJson(BatteryDiagnosticsBuilder::build(*snapshot, *machine.connectionTypes))},
    };
    out << result.dump(2) << "\n";
    return 0;
}

// The device tree as the popover builds it: the three device lists, the battery map and the
// detected model, consolidated.
int devicesVerb(const Options& options, std::ostream& out, std::ostream& /*err*/) {
    Machine machine(options);
    MacModelService models(std::make_shared<SimulatedSystemInfo>(machine.mac), machine.powerSources);
    // The services are temporaries, made for a single fetch each. All of them read the same
    // registry, and therefore the same simulated Mac.
    const auto usb = USBDeviceService(machine.registry, machine.clock).fetch();
    const auto wireless = WirelessHIDService(machine.registry, machine.clock).fetch();
    const auto batteries = BluetoothBatteryService(machine.registry, machine.clock).batteryByName();
    const auto topology = TopologyBuilder::build(usb, models.current(), batteries, wireless);
    nlohmann::ordered_json result{
        {"simulatedMacDir", options.simDir.string()},
        {"macModel", macModelJson(topology.macModel, models.chipName(), models.hasBattery())},
        {"topology", toJson(topology)},
    };
    out << result.dump(2) << "\n";
    return 0;
}

// One component sample as the power monitor takes it (0.05 s apart), with its validation
// against the system's load.
int componentsVerb(const Options& options, std::ostream& out, std::ostream&) {
    Machine machine(options);
    const SimulatedSystemInfo systemInfo(machine.mac);
    const int osMajor = systemInfo.operatingSystemVersion().major;
    IOReportPowerProvider provider(SimulatedEnergyCounters::loader(machine.mac), machine.clock, osMajor);
    // The provider is asked for a sample only if it is available. Otherwise an empty optional goes
    // on to the validator.
    const auto sample = provider.isAvailable() ? provider.sample(0.05) : std::nullopt;
    const auto validation = ComponentPowerValidator::validate(sample, machine.mac->current()->battery.systemLoad_W);
    nlohmann::ordered_json result{
        {"simulatedMacDir", options.simDir.string()},
        {"available", provider.isAvailable()},
        {"osMajorVersion", osMajor},
        {"sample", sample ? toJson(*sample) : nlohmann::ordered_json(nullptr)},
        {"quality", std::string(rawValue(validation.quality))},
        {"rejectionReason", validation.rejectionReason ? nlohmann::ordered_json(*validation.rejectionReason)
                                                       : nlohmann::ordered_json(nullptr)},
    };
    out << result.dump(2) << "\n";
    return 0;
}

// The SMC power rails, read as the power monitor reads them.
int railsVerb(const Options& options, std::ostream& out, std::ostream&) {
    Machine machine(options);
    // The connection works in smcDir, but its key set is chosen by simDir. The two differ when
    // --smc-dir or the environment names a separate folder.
    auto smc = std::make_shared<SimulatedSmcConnection>(options.smcDir,
                                                        SimulatedSmcStore::keySetForDirectory(options.simDir));
    // Done before the reader takes its sample, on the same connection that the reader is given.
    SimulatedPowerRails::attach(*smc, machine.mac);
    SMCPowerRailReader reader(smc);
    const auto rails = reader.sample();
    nlohmann::ordered_json result{
        {"simulatedMacDir", options.simDir.string()},
        {"available", reader.isAvailable()},
        {"availableKeys", reader.availableKeys()},
        {"rails", rails ? toJson(*rails) : nlohmann::ordered_json(nullptr)},
    };
    out << result.dump(2) << "\n";
    return 0;
}

// The thermal state as the monitor keeps it.
int thermalVerb(const Options& options, std::ostream& out, std::ostream&) {
    Machine machine(options);
    auto source = SimulatedThermalSource::create(machine.mac);
    // The monitor needs a queue, but this function does not pump it. The state printed is the one
    // the monitor holds right after its creation.
    auto monitor = ThermalMonitor::create(source, std::make_shared<PumpedMainQueue>());
    const ThermalState state = monitor->currentState();
    nlohmann::ordered_json result{
        {"simulatedMacDir", options.simDir.string()},
        {"state", std::string(rawValue(state))},
        {"displayText", ThermalMonitor::displayText(state)},
        {"pressureLevel", SimulatedThermalSource::pressureLevel(state)},
    };
    out << result.dump(2) << "\n";
    return 0;
}

// The battery's maximum capacity as the system profiler reports it.
int healthVerb(const Options& options, std::ostream& out, std::ostream&) {
    Machine machine(options);
    const SimulatedSystemInfo systemInfo(machine.mac);
    const auto percent = MacOSBatteryHealthProvider::queryMaximumCapacityPercent(systemInfo);
    nlohmann::ordered_json result{
        {"simulatedMacDir", options.simDir.string()},
        {"maxCapacityPercent", percent ? nlohmann::ordered_json(*percent) : nlohmann::ordered_json(nullptr)},
    };
    out << result.dump(2) << "\n";
    return 0;
}

// One entry of the verb table. The views refer to string literals, which outlive the table, and
// run returns the exit code of the process.
struct Verb {
    std::string_view name;
    std::string_view summary;
    std::function<int(const Options&, std::ostream&, std::ostream&)> run;
};

// Both the lookup in run and the usage text go through this table, so a verb added here is found
// and listed at once. It is built on the first call. "helper" is absent because it parses its own
// arguments and does not fit the signature of run.
const std::vector<Verb>& verbs() {
    static const std::vector<Verb> table{
        {"snapshot", "print the present power reading, its phase and the battery diagnostics as JSON",
         snapshotVerb},
        {"devices", "print the consolidated tree of ports and attached devices as JSON", devicesVerb},
        {"components", "print one per-component power sample from the energy counters as JSON", componentsVerb},
        {"rails", "print the SMC power rails as JSON", railsVerb},
        {"thermal", "print the thermal state as JSON", thermalVerb},
        {"health", "print the battery's maximum capacity as the system profiler reports it, as JSON", healthVerb},
    };
    return table;
}

// Takes the stream as a parameter because it serves two uses: usage errors print it straight to
// err, and usageText collects it in a string for --help.
void printUsage(std::ostream& err) {
    err << "usage: pelmox-probe <verb> [--sim-dir DIR] [--smc-dir DIR]\n"
           "The developer probe: prints readings of the simulated Mac as JSON.\n"
           "  --sim-dir DIR  the simulated Mac to read (default: $PELMOX_SIM_DIR or the runtime directory)\n"
           "  --smc-dir DIR  where the helper writes its SMC keys (default: $PELMOX_SIM_SMC_DIR or the\n"
           "                 simulated Mac's folder)\n"
           "verbs:\n";
    for (const auto& verb : verbs()) err << "  " << verb.name << "  " << verb.summary << "\n";
    // Written by hand, since helper is not in the table that the loop above goes through.
    err << "  helper  drive the helper daemon's registration and connection (pelmox-probe helper for its verbs)\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n";
}

std::string usageText() {
    std::ostringstream text;
    printUsage(text);
    return text.str();
}

// Called for a folder named with --sim-dir, not for the default one, so a mistyped path is
// reported instead of being read as a Mac. The error_code overloads turn a failed lookup into
// false where the others would throw.
bool namedSimulatedMacExists(const std::filesystem::path& dir, std::ostream& err) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return true;
    err << "pelmox-probe: --sim-dir " << dir.string() << ": "
        << (std::filesystem::exists(dir, error) ? "not a folder" : "no such folder") << "\n";
    return false;
}

}  // namespace

// Starts from the folders of the environment and lets the options replace them; if an option is
// repeated, the last one wins. It returns nothing after the first argument it can't use, with the
// reason on err.
std::optional<SimulatedMacFolders> parseSimulatedMacFolders(std::span<const char* const> args, std::ostream& err) {
    const Paths paths = Paths::fromEnvironment();
    SimulatedMacFolders folders{paths.simulatedMacDir, paths.simulatedSmcDir};
    // True while the SMC folder is just the simulated Mac's folder. If both are /run/a, "--sim-dir
    // /tmp/b" moves both to /tmp/b. If the environment set the SMC folder to /run/smc, it stays
    // there.
    bool smcDirFollowsSimDir = paths.simulatedSmcDir == paths.simulatedMacDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // An empty value counts as missing. The option then falls through to the "unexpected
        // argument" message, which names the option itself.
        const bool hasValue = i + 1 < args.size() && *args[i + 1] != '\0';
        if (arg == "--sim-dir" && hasValue) {
            // The increment steps over the value, so the loop does not take it for the next
            // option.
            folders.simDir = args[++i];
            if (!namedSimulatedMacExists(folders.simDir, err)) return std::nullopt;
            continue;
        }
        if (arg == "--smc-dir" && hasValue) {
            folders.smcDir = args[++i];
            // A folder given by name is kept, even if it equals the default and whatever --sim-dir
            // says.
            smcDirFollowsSimDir = false;
            continue;
        }
        err << "pelmox-probe: unexpected argument \"" << arg << "\"\n";
        return std::nullopt;
    }
    // Applied after the loop, so the result is the same whether --sim-dir stands before or after
    // --smc-dir.
    if (smcDirFollowsSimDir) folders.smcDir = folders.simDir;
    return folders;
}

// The entry point of the probe, with its streams passed in. Results go to out and messages to err.
// It returns the verb's own code, 1 when a verb throws, or exitUsageError for a missing or unknown
// verb and for bad folder options.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
    // Found out first because help and version are not answered here for this verb: "pelmox-probe
    // helper --help" must reach helperVerb with its arguments untouched.
    const bool helper = args.size() >= 2 && std::string_view(args[1]) == "helper";
    if (!helper) {
        // Skips the program name. The min keeps the start within the range when argc is 0, where
        // begin() + 1 would point past the end.
        if (const auto exit = CommandLine::answerHelpOrVersion({args.begin() + std::min<std::size_t>(1, args.size()), args.end()},
                                                              "pelmox-probe", usageText(), out)) {
            return *exit;
        }
    }
    if (args.size() < 2) {
        printUsage(err);
        return exitUsageError;
    }
    const std::string_view name = args[1];
    if (name == "helper") {
        try {
            // The size test above guarantees two elements, so dropping the program name and the
            // verb is valid and may leave an empty span.
            return helperVerb(args.subspan(2), out, err);
        } catch (const std::exception& e) {
            err << "pelmox-probe: " << e.what() << "\n";
            return 1;
        }
    }
    for (const auto& verb : verbs()) {
        if (verb.name != name) continue;
        // Parsed only once the verb is known, so a wrong verb is reported as such before its
        // options are looked at.
        auto options = parseSimulatedMacFolders(args.subspan(2), err);
        if (!options) {
            printUsage(err);
            return exitUsageError;
        }
        // Opening the Mac and reading it both happen inside run, so an exception from either ends
        // as one line on err and exit code 1.
        try {
            return verb.run(*options, out, err);
        } catch (const std::exception& e) {
            err << "pelmox-probe: " << e.what() << "\n";
            return 1;
        }
    }
    // Reached when no name in the table matched, since a matching verb returns from inside the
    // loop.
    err << "pelmox-probe: unknown verb \"" << name << "\"\n";
    printUsage(err);
    return exitUsageError;
}

}  // namespace pelmox::probe
