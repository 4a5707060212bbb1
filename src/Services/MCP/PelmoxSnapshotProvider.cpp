/*
 * Turns the view model's current state into the JSON payloads of the live tools. Each method that
 * needs a power reading fetches it once, answers with an unavailable object when there is no view
 * model or no reading, and otherwise fills its fields from that one reading. Without a view model
 * the device list is simply empty. getOverview is put together from the single-tool methods, so
 * its parts have the same shape as those tools' own answers, though each part fetches the reading
 * anew.
 */
#include "Services/MCP/PelmoxSnapshotProvider.h"

#include <cstdlib>

#include "Models/Devices/ConnectionType.h"
#include "Models/Devices/USBDevice.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Services/MCP/SnapshotValues.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {

using namespace SnapshotValues;

namespace {

// Shared so that the methods give the same reason when there is no reading.
constexpr const char* kNoPowerData = "no power data yet";

// The same six keys are written with or without component data, so a client can rely on the shape
// and only has to handle nulls.
JSONValue componentsObject(const std::optional<ComponentPower>& power) {
    if (!power) {
        return JSONValue::object({{"ecpu_w", nullptr}, {"pcpu_w", nullptr}, {"gpu_w", nullptr},
                                  {"ane_w", nullptr}, {"dram_w", nullptr}, {"total_w", nullptr}});
    }
    return JSONValue::object({
        {"ecpu_w", num(power->measuredECPUWatts())},
        {"pcpu_w", num(power->measuredPCPUWatts())},
        {"gpu_w", num(power->gpuWatts)},
        {"ane_w", num(power->aneWatts)},
        {"dram_w", num(power->measuredDRAMWatts())},
        {"total_w", num(power->measuredTotalWatts())},
    });
}

// Trickle charging counts as charging, so getBatteryStatus reports it as such and words the
// reported remaining time as "until full".
bool isChargingPhase(PowerPhase phase) {
    return phase == PowerPhase::charging || phase == PowerPhase::trickleCharge;
}

JSONValue deviceObject(const USBDevice& device) {
    return JSONValue::object({
        {"name", device.name},
        {"vendor_name", str(device.vendorName)},
        {"device_type", rawValue(device.deviceType)},
        {"speed", shortLabel(device.speed)},
        {"bus_power_used_ma", num(device.busPowerUsed_mA)},
        {"vendor_id", num(device.vendorID)},
        {"product_id", num(device.productID)},
    });
}

}  // namespace

// The view model is kept as a plain pointer, so it has to outlive the calls made on this object;
// null is accepted. A null clock is replaced by the system clock.
PelmoxSnapshotProvider::PelmoxSnapshotProvider(const PowerViewModel* viewModel,
                                               std::shared_ptr<CarbonFootprintService> carbonService,
                                               std::shared_ptr<const Clock> clock)
    : viewModel_(viewModel),
      carbonService_(std::move(carbonService)),
      clock_(clock ? std::move(clock) : Clock::system()) {}

JSONValue PelmoxSnapshotProvider::getCurrentPower() const {
    const auto reading = viewModel_ ? viewModel_->currentState.get() : std::nullopt;
    if (!reading) return unavailable(kNoPowerData);
    // On external power the consumption is defined as power-in minus battery flow, so without a
    // power-in value it cannot be worked out and its quality is "unavailable". On battery the flow
    // alone is enough: by the definition sent below, a flow of -12 W means 12 W of consumption.
    const bool consumptionUnknown = !reading->systemPowerIn_W && reading->externalConnected;
    // `watts` and `battery_flow_w` carry the same signed value, so a change to one has to be made
    // to the other.
    return JSONValue::object({
        {"watts", num(reading->smoothedWattage)},
        {"battery_flow_w", num(reading->smoothedWattage)},
        {"battery_flow_definition",
         "signed battery-terminal flow; positive charging, negative discharging"},
        {"battery_flow_quality", "inferred"},
        {"power_in_w", num(reading->systemPowerIn_W)},
        {"system_consumption_w", num(reading->systemConsumption_W())},
        {"system_consumption_definition",
         "on AC: max(0, power_in_w - battery_flow_w); on battery: max(0, -battery_flow_w)"},
        {"system_consumption_quality", consumptionUnknown ? "unavailable" : "inferred"},
        {"phase", label(reading->phase)},
        {"components", componentsObject(reading->componentPower)},
        {"timestamp", iso(reading->timestamp)},
    });
}

JSONValue PelmoxSnapshotProvider::getBatteryStatus() const {
    const auto reading = viewModel_ ? viewModel_->currentState.get() : std::nullopt;
    if (!reading) return unavailable(kNoPowerData);
    // Either sign is enough, so a reading whose flag and phase disagree is still answered as
    // having no battery.
    if (!reading->batteryInstalled || reading->phase == PowerPhase::noBattery) {
        return unavailable("no battery");
    }
    const bool charging = isChargingPhase(reading->phase);
    // A reported time takes precedence over the calculated one. Its direction comes from the
    // charging phase, whatever its sign. The calculated time is passed without a hint, so its sign
    // decides: -90 reads "1h 30m until empty".
    const auto timeText =
        reading->timeRemaining_min
            ? humanTimeRemaining(reading->timeRemaining_min, charging)
            : humanTimeRemaining(reading->calculatedTimeRemaining_min, std::nullopt);
    // Both times are also sent as numbers, so a client can tell which one the text came from. A
    // temperature of zero or below is sent as null.
    return JSONValue::object({
        {"available", true},
        {"percent", num(reading->displayPercent())},
        {"percent_raw", num(reading->batteryPercentage)},
        {"charging", charging},
        {"phase", label(reading->phase)},
        {"external_connected", reading->externalConnected},
        {"time_remaining_min", num(reading->timeRemaining_min)},
        {"calculated_time_remaining_min", num(reading->calculatedTimeRemaining_min)},
        {"time_remaining_human", str(timeText)},
        {"temperature_c", reading->temperature_C > 0 ? num(reading->temperature_C) : JSONValue(nullptr)},
    });
}

JSONValue PelmoxSnapshotProvider::getAdapter() const {
    const auto reading = viewModel_ ? viewModel_->currentState.get() : std::nullopt;
    if (!reading) return unavailable(kNoPowerData);
    // Without external power the adapter fields are left out altogether, not sent as null.
    if (!reading->externalConnected) return JSONValue::object({{"connected", false}});
    // Diagnostics can be absent while power is connected. The adapter details are then null, but
    // both watt figures still come from the reading itself.
    std::optional<AdapterInfo> adapter;
    if (reading->diagnostics) adapter = reading->diagnostics->adapterInfo;
    const auto cable = adapter && adapter->cableType
                           ? JSONValue(rawValue(*adapter->cableType))
                           : JSONValue(nullptr);
    return JSONValue::object({
        {"connected", true},
        {"watts", num(reading->adapterWatts)},
        {"actual_watts", num(reading->adapterActualWatts)},
        {"pd_spec_revision", adapter ? str(adapter->pdSpecRevision) : JSONValue(nullptr)},
        {"is_apple_source", adapter ? JSONValue(adapter->isAppleSource) : JSONValue(nullptr)},
        {"source_label", adapter ? JSONValue(adapter->sourceLabel()) : JSONValue(nullptr)},
        {"port_max_power_w", adapter ? num(adapter->portMaxPower_W) : JSONValue(nullptr)},
        {"cable_type", cable},
        {"data_speed", adapter ? str(adapter->dataSpeed) : JSONValue(nullptr)},
        {"charging_port", adapter ? num(adapter->chargingPort) : JSONValue(nullptr)},
    });
}

JSONValue PelmoxSnapshotProvider::listConnectedDevices() const {
    JSONValue::Array devices;
    if (viewModel_) {
        for (const USBDevice& device : viewModel_->displayState.get().usbDevices) {
            devices.push_back(deviceObject(device));
        }
    }
    // Taken before the array is moved into the payload, after which its size could no longer be
    // relied on.
    const auto count = static_cast<std::int64_t>(devices.size());
    return JSONValue::object({{"count", num(count)}, {"devices", JSONValue(std::move(devices))}});
}

JSONValue PelmoxSnapshotProvider::getSystemComponents() const {
    const auto reading = viewModel_ ? viewModel_->currentState.get() : std::nullopt;
    if (!reading) return unavailable(kNoPowerData);
    const auto& power = reading->componentPower;
    // Here missing component data makes the whole answer unavailable, whereas getCurrentPower
    // still answers and sends null components.
    if (!power) return unavailable("component power unavailable");
    return JSONValue::object({
        {"available", true},
        {"complete", power->cpuAndMemoryAvailable},
        {"ecpu_w", num(power->measuredECPUWatts())},
        {"pcpu_w", num(power->measuredPCPUWatts())},
        {"gpu_w", num(power->gpuWatts)},
        {"ane_w", num(power->aneWatts)},
        {"dram_w", num(power->measuredDRAMWatts())},
        {"total_w", num(power->measuredTotalWatts())},
        {"timestamp", iso(reading->timestamp)},
    });
}

JSONValue PelmoxSnapshotProvider::getOverview() const {
    JSONValue power = getCurrentPower();
    JSONValue battery = getBatteryStatus();
    JSONValue adapter = getAdapter();
    return JSONValue::object({
        {"power", std::move(power)},
        {"battery", std::move(battery)},
        {"adapter", std::move(adapter)},
        {"device_count", num(static_cast<std::int64_t>(deviceCount()))},
    });
}

// Gives the same number as `count` in listConnectedDevices without building the device objects.
std::size_t PelmoxSnapshotProvider::deviceCount() const {
    return viewModel_ ? viewModel_->displayState.get().usbDevices.size() : 0;
}

std::optional<std::string> PelmoxSnapshotProvider::humanTimeRemaining(
    std::optional<std::int64_t> minutes, std::optional<bool> chargingHint) {
    if (!minutes || *minutes == 0) return std::nullopt;
    // Magnitude without overflow for the most negative value.
    const std::uint64_t magnitude = *minutes < 0 ? 0 - static_cast<std::uint64_t>(*minutes)
                                                 : static_cast<std::uint64_t>(*minutes);
    // A hint overrides the sign: -45 with a hint of true reads "45m until full", and without a
    // hint "45m until empty".
    const bool towardsFull = chargingHint ? *chargingHint : *minutes > 0;
    const std::string direction = towardsFull ? "until full" : "until empty";
    if (magnitude < 60) return std::to_string(magnitude) + "m " + direction;
    // 135 gives "2h 15m"; exactly 60 already takes this form and gives "1h 0m".
    return std::to_string(magnitude / 60) + "h " + std::to_string(magnitude % 60) + "m " + direction;
}

}  // namespace pelmox
