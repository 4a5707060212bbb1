/*
 * Works out what the sandbox reports from its current values: a signed battery wattage and a list
 * of made-up USB devices. Both calculations depend only on the Values object they are called on,
 * so a reader that takes one copy gets results that agree with each other. Edits go through
 * update() to the published member, and observers are registered on that same member. The device
 * list is rebuilt from the constant tables on each call, with locations derived from which
 * switches are on.
 */
#include "Models/Settings/SandboxConfig.h"

#include <algorithm>
#include <array>

namespace pelmox {
namespace {

using Speed = USBDevice::USBSpeed;
using Type = USBDevice::DeviceType;

// The fixed figures of one fake peripheral; the monitor's and the dock's names come from the
// configuration.
struct Peripheral {
    const char* id;
    const char* name;
    const char* vendorName;
    std::int64_t vendorID;
    std::int64_t productID;
    Speed speed;
    std::int64_t busPowerAvailable_mA;
    std::int64_t busPowerUsed_mA;
    Type deviceType;
    std::int64_t linkSpeed_bps;
    std::int64_t portCurrentLimit_mA;
    std::int64_t powerSinkAllocation_mA;
    std::int64_t powerSinkCapability_mA;
};

constexpr Peripheral monitorFigures{
    "sandbox-monitor", "",          "Apple Inc.", 0x05AC, 0x1114, Speed::superSpeedPlus, 3000, 1500,
    Type::hub,         10000000000, 3000,         1500,   3000};
constexpr Peripheral dockFigures{
    "sandbox-dock", "",          "CalDigit", 0x2188, 0x0049, Speed::superSpeedPlus, 3000, 1200,
    Type::hub,      10000000000, 3000,       1200,   3000};

// Keyboard, mouse, drive, webcam, Ethernet adapter: the order of the list.
constexpr std::array<Peripheral, 5> peripheralFigures{{
    {"sandbox-keyboard", "Magic Keyboard", "Apple Inc.", 0x05AC, 0x029C, Speed::full, 500, 20,
     Type::hid, 12000000, 500, 20, 100},
    {"sandbox-mouse", "Magic Mouse", "Apple Inc.", 0x05AC, 0x0269, Speed::full, 500, 15, Type::hid,
     12000000, 500, 15, 100},
    {"sandbox-drive", "Samsung T7 Shield", "Samsung", 0x04E8, 0x4001, Speed::superSpeedPlus, 900,
     640, Type::storage, 10000000000, 900, 640, 900},
    {"sandbox-webcam", "Logitech C920", "Logitech", 0x046D, 0x082D, Speed::high, 500, 500,
     Type::camera, 480000000, 500, 500, 500},
    {"sandbox-ethernet", "USB Ethernet Adapter", "Realtek", 0x0BDA, 0x8153, Speed::superSpeed, 900,
     360, Type::network, 5000000000, 900, 360, 900},
}};

// A root device sits at port * 0x1000000 + 0x100000, so port 0x14 gives 0x14100000. A device on a
// hub adds its hub port times 0x10000, so hub port 2 below that root is 0x14120000.
constexpr std::int64_t firstRootPort = 0x14;
constexpr std::int64_t rootPortStride = 0x1000000;
constexpr std::int64_t rootLocationOffset = 0x100000;
constexpr std::int64_t hubPortStride = 0x10000;

// Copies the fixed figures and takes the name and location as arguments. `p.name` is not read
// here, so a caller that wants the table's name has to pass it.
USBDevice makeDevice(const Peripheral& p, std::string name, std::int64_t locationID) {
    USBDevice device;
    device.id = p.id;
    device.name = std::move(name);
    device.vendorName = p.vendorName;
    device.vendorID = p.vendorID;
    device.productID = p.productID;
    device.speed = p.speed;
    device.busPowerAvailable_mA = p.busPowerAvailable_mA;
    device.busPowerUsed_mA = p.busPowerUsed_mA;
    device.locationID = locationID;
    device.deviceType = p.deviceType;
    device.linkSpeed_bps = p.linkSpeed_bps;
    device.portCurrentLimit_mA = p.portCurrentLimit_mA;
    device.powerSinkAllocation_mA = p.powerSinkAllocation_mA;
    device.powerSinkCapability_mA = p.powerSinkCapability_mA;
    return device;
}

// Hands out root locations 0x14100000, 0x15100000, ... in the order asked.
class RootLocations {
  public:
    std::int64_t next() { return port_++ * rootPortStride + rootLocationOffset; }

  private:
    std::int64_t port_ = firstRootPort;
};

}  // namespace

double SandboxConfig::Values::effectiveWattage() const {
    // Tests whether an override is present, not its value, so an override of 0 W is returned as 0.
    if (wattageOverride) return *wattageOverride;
    const double load = baseWattage(systemLoad);
    const double adapter = static_cast<double>(adapterWatts);
    switch (powerSource) {
        case SandboxPowerSource::battery:
            return -load;
        case SandboxPowerSource::acCharging:
            // 96 W with the medium load of 18 W gives 78 W. A load above the rating turns the
            // result negative: 30 - 35 = -5.
            return adapter - load;
        case SandboxPowerSource::acFull:
            return 0.2;  // a trickle into a full battery
        case SandboxPowerSource::acOnHold:
            return 0.0;
        // The battery helps the charger, so it always gives at least a watt, whatever the
        // charger's rating.
        case SandboxPowerSource::acSupplementing:
            // 30 W against a load of 65 W gives -35. With 96 W the difference is -31, so the
            // minimum applies and the result is -1.
            return -std::max(load - adapter, 1.0);
    }
    return 0;
}

std::vector<USBDevice> SandboxConfig::Values::simulatedUSBDevices() const {
    std::vector<USBDevice> devices;
    RootLocations roots;
    std::optional<std::int64_t> hubLocation;
    if (externalMonitor) {
        devices.push_back(makeDevice(monitorFigures, monitorName, roots.next()));
        hubLocation = devices.back().locationID;
    }
    if (dock) {
        devices.push_back(makeDevice(dockFigures, dockName, roots.next()));
        // Runs after the monitor and overwrites its location, so with both attached the
        // peripherals hang under the dock: monitor 0x14100000, dock 0x15100000, first peripheral
        // 0x15110000.
        hubLocation = devices.back().locationID;
    }
    // Paired with peripheralFigures by index, so both must keep the same order. A table entry
    // added without a switch here reads as false and is skipped.
    const std::array<bool, peripheralFigures.size()> switches{keyboard, mouse, externalDrive,
                                                              webcam, networkAdapter};
    std::int64_t hubPort = 0;
    for (std::size_t i = 0; i < peripheralFigures.size(); ++i) {
        if (!switches[i]) continue;
        // Hub ports count only the devices that are on, so mouse and webcam alone take ports 1 and
        // 2. Without a hub they take root locations instead, 0x14100000 and 0x15100000.
        const std::int64_t location =
            hubLocation ? *hubLocation + ++hubPort * hubPortStride : roots.next();
        devices.push_back(makeDevice(peripheralFigures[i], peripheralFigures[i].name, location));
    }
    return devices;
}

const std::shared_ptr<SandboxConfig>& SandboxConfig::shared() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const auto instance = std::make_shared<SandboxConfig>();
    return instance;
}

void SandboxConfig::update(const std::function<void(Values&)>& edit) {
    values_.modify(edit);
}

void SandboxConfig::setEnabled(bool enabled) {
    update([enabled](Values& values) { values.enabled = enabled; });
}

Subscription SandboxConfig::subscribe(std::function<void(const Values&)> observer) {
    return values_.subscribe(std::move(observer));
}

}  // namespace pelmox
