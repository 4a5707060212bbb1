/*
 * Takes one set of readings from a simulated machine by running the application's readers over
 * simulated hardware sources. Everything starts from a machine file in a temporary folder: an
 * optional edit rewrites it, then the topology, components, rails and battery snapshot are read in
 * turn from the same SimulatedMac. The steps share one virtual clock, so the result depends on the
 * machine file and not on real time. The folder is removed when the reading ends, and only the
 * collected values are returned.
 */
#include "SimulatedMacReadings.h"

#include <chrono>
#include <limits>
#include <memory>

#include <QTemporaryDir>

#include "Models/Devices/TopologyBuilder.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerRails.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Power/IOKitPowerProvider.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/ConnectionTypeService.h"
#include "Services/Readers/IOReportPowerProvider.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/SMCPowerRailReader.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"

namespace pelmox::gallery {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

DeviceTopology readTopology(const std::shared_ptr<SimulatedMac>& mac, const std::shared_ptr<SimulatedRegistry>& registry,
                            const std::shared_ptr<VirtualClock>& clock) {
    auto powerSources = std::make_shared<SimulatedPowerSources>(mac);
    MacModelService models(std::make_shared<SimulatedSystemInfo>(mac), powerSources);
    const auto usb = USBDeviceService(registry, clock).fetch();
    const auto wireless = WirelessHIDService(registry, clock).fetch();
    const auto batteries = BluetoothBatteryService(registry, clock).batteryByName();
    return TopologyBuilder::build(usb, models.current(), batteries, wireless);
}

// The wait handed to the provider advances the virtual clock instead of sleeping, so a sample over
// an interval returns without real delay. The clock is shared, so it may stand later for the
// readers that follow. The result is empty when the provider is unavailable.
std::optional<ComponentPower> readComponents(const std::shared_ptr<SimulatedMac>& mac,
                                             const std::shared_ptr<VirtualClock>& clock) {
    const int osMajor = SimulatedSystemInfo(mac).operatingSystemVersion().major;
    IOReportPowerProvider provider(SimulatedEnergyCounters::loader(mac), clock, osMajor,
                                   [clock](Duration wait) { clock->advance(wait); });
    return provider.isAvailable() ? provider.sample(1.0) : std::nullopt;
}

// The rails are attached to the connection before the reader samples it, since they tie that
// connection to the simulated Mac.
std::optional<SystemPowerRails> readRails(const std::filesystem::path& folder, const std::shared_ptr<SimulatedMac>& mac) {
    auto smc = std::make_shared<SimulatedSmcConnection>(folder, SimulatedSmcStore::keySetForDirectory(folder));
    SimulatedPowerRails::attach(*smc, mac);
    return SMCPowerRailReader(smc).sample();
}

// The product ID follows from the port, so port 2 gives 102. Fields in extra are merged last and
// replace defaults with the same key.
json device(const char* name, int hubPort, int speed, json extra = json::object()) {
    json d = {{"hubPort", hubPort}, {"name", name}, {"vendorName", "Gallery"}, {"vendorID", 4660},
              {"productID", 100 + hubPort}, {"speed", speed}};
    d.update(extra);
    return d;
}

}  // namespace

// Builds the chain from the inside out, because each hub copies its children into its devices
// array: a change to keyboard after innermost is made would not reach the tree. Only the outer
// dock gets a port; the others are placed by hubPort within their parent.
void addHubChain(json& machine) {
    json keyboard = device("USB Keyboard", 1, 1, {{"class", 3}});
    // Hubs with names of their own: the topology folds generically named ones ("USB2.0 Hub") into
    // their parents.
    json innermost = device("Satechi Mini Hub", 2, 2, {{"class", 9}, {"devices", json::array({keyboard, device("<b>x</b>", 3, 2)})}});
    json middle = device("Anker 7-in-1 Hub", 1, 3, {{"class", 9}, {"devices", json::array({innermost, device("Flash Drive", 4, 3, {{"class", 8}})})}});
    json outer = device("CalDigit TS4 Dock", 1, 4, {{"class", 9}, {"devices", json::array({middle})}});
    outer["port"] = 4;
    machine["usbDevices"].push_back(outer);
}

SimulatedMacReadings readSimulatedMac(const std::function<void(json&)>& edit) {
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "sim";
    auto clock = std::make_shared<VirtualClock>();
    auto mac = SimulatedMac::open(folder, clock);
    if (edit) {
        // A file that cannot be read yields an empty object, so edit still gets valid JSON to
        // fill; malformed content makes parse throw.
        auto document = json::parse(readWholeFile(mac->machineFile()).value_or("{}"));
        edit(document);
        writeFileAtomically(mac->machineFile(), document.dump(2), 0600);
        clock->advance(10s);  // past every reader's cache
    }
    auto registry = std::make_shared<SimulatedRegistry>(mac);
    SimulatedMacReadings readings;
    readings.topology = readTopology(mac, registry, clock);
    readings.components = readComponents(mac, clock);
    readings.rails = readRails(folder, mac);
    auto powerSources = std::make_shared<SimulatedPowerSources>(mac);
    IOKitPowerProvider provider(registry, powerSources, std::make_shared<ConnectionTypeService>(registry, clock), clock);
    // Without a snapshot the power fields keep their defaults: empty optionals, 0 W and the
    // draining phase.
    if (const auto snapshot = provider.fetchSnapshot()) {
        readings.systemPowerIn_W = snapshot->systemPowerIn_W();
        if (snapshot->adapterWatts) readings.adapterRating_W = static_cast<double>(*snapshot->adapterWatts);
        readings.systemLoad_W = snapshot->systemLoad_W();
        readings.batteryWattage = snapshot->rawWattage();
        // The context is constant, so the phase varies only with the snapshot and its wattage.
        const PowerPhaseDetectionContext context{ThermalState::nominal, std::numeric_limits<double>::infinity()};
        readings.phase = powerPhaseFrom(*snapshot, readings.batteryWattage, context);
    }
    return readings;
}

}  // namespace pelmox::gallery
