#include "Power/IOKitPowerProvider.h"

#include <algorithm>

#include "Helper/BatteryRegistryReader.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;

// An array whose every element is an integer; anything else counts as missing.
std::optional<std::vector<std::int64_t>> integerArray(const Dict& dict, std::string_view key) {
    const auto* array = arrayProperty(dict, key);
    if (array == nullptr) return std::nullopt;
    std::vector<std::int64_t> values;
    values.reserve(array->size());
    for (const auto& item : *array) {
        auto value = item.integer();
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// An array whose every element is a dictionary; anything else counts as missing.
std::optional<std::vector<const Dict*>> dictionaryArray(const Dict& dict, std::string_view key) {
    const auto* array = arrayProperty(dict, key);
    if (array == nullptr) return std::nullopt;
    std::vector<const Dict*> entries;
    entries.reserve(array->size());
    for (const auto& item : *array) {
        const auto* entry = item.dictionary();
        if (entry == nullptr) return std::nullopt;
        entries.push_back(entry);
    }
    return entries;
}

void readAdapterDetails(const Dict& root, PowerSnapshot& s) {
    const auto* adapter = dictionaryProperty(root, "AdapterDetails");
    if (adapter == nullptr) return;
    s.adapterWatts = integerProperty(*adapter, "Watts");
    s.adapterCurrent_mA = integerProperty(*adapter, "Current");
    s.adapterVoltage_mV = integerProperty(*adapter, "AdapterVoltage");
    s.adapterDescription = stringProperty(*adapter, "Description");
    s.adapterID = integerProperty(*adapter, "AdapterID");
    s.activePDProfileIndex = integerProperty(*adapter, "UsbHvcHvcIndex");
}

void readTelemetry(const Dict& root, PowerSnapshot& s) {
    const auto* telemetry = dictionaryProperty(root, "PowerTelemetryData");
    if (telemetry == nullptr) return;
    s.systemPowerIn_mW = integerProperty(*telemetry, "SystemPowerIn");
    s.systemLoad_mW = integerProperty(*telemetry, "SystemLoad");
    s.wallPowerEstimate_mW = integerProperty(*telemetry, "WallEnergyEstimate");
    s.adapterEfficiencyLoss_mW = integerProperty(*telemetry, "AdapterEfficiencyLoss");
    s.systemCurrentIn_mA = integerProperty(*telemetry, "SystemCurrentIn");
    s.systemVoltageIn_mV = integerProperty(*telemetry, "SystemVoltageIn");
}

void readChargerData(const Dict& root, PowerSnapshot& s) {
    const auto* charger = dictionaryProperty(root, "ChargerData");
    if (charger == nullptr) return;
    s.notChargingReason = integerProperty(*charger, "NotChargingReason");
    s.slowChargingReason = integerProperty(*charger, "SlowChargingReason");
    s.timeChargingThermallyLimited = integerProperty(*charger, "TimeChargingThermallyLimited");
}

// The residency block is trusted for the high-charge hours only when its total matches the
// operating hours; otherwise the registry's own integer figure is used.
void readResidency(const Dict& lifetime, PowerSnapshot& s) {
    if (const auto* data = bytesProperty(lifetime, "TimeAtHighSoc")) {
        s.socResidency = SoCResidencyMatrix::fromData(*data);
    }
    if (s.socResidency && s.totalOperatingTime && s.socResidency->agreesWith(*s.totalOperatingTime)) {
        s.timeAtHighSoc = s.socResidency->highSoCHours();
        return;
    }
    s.timeAtHighSoc = integerProperty(lifetime, "TimeAtHighSoc");
}

void readLifetime(const Dict& batteryData, PowerSnapshot& s) {
    const auto* lifetime = dictionaryProperty(batteryData, "LifetimeData");
    if (lifetime == nullptr) return;
    s.totalOperatingTime = integerProperty(*lifetime, "TotalOperatingTime");
    s.averageTemperature = integerProperty(*lifetime, "AverageTemperature");
    s.minTemperature = integerProperty(*lifetime, "MinimumTemperature");
    s.maxTemperature = integerProperty(*lifetime, "MaximumTemperature");
    readResidency(*lifetime, s);
    s.minPackVoltage = integerProperty(*lifetime, "MinimumPackVoltage");
    s.maxPackVoltage = integerProperty(*lifetime, "MaximumPackVoltage");
}

void readBatteryData(const Dict& root, PowerSnapshot& s) {
    const auto* data = dictionaryProperty(root, "BatteryData");
    if (data == nullptr) return;
    s.cellVoltages = integerArray(*data, "CellVoltage");
    s.cellResistances = integerArray(*data, "WeightedRa");
    s.cellQmax = integerArray(*data, "Qmax");
    s.dailyMinSoc = integerProperty(*data, "DailyMinSoc");
    s.dailyMaxSoc = integerProperty(*data, "DailyMaxSoc");
    readLifetime(*data, s);
}

void readPDProfiles(const Dict& root, PowerSnapshot& s) {
    auto entries = dictionaryArray(root, "UsbHvcMenu");
    if (!entries) return;
    std::vector<PDProfileMap> profiles;
    for (const auto* entry : *entries) {
        auto index = integerProperty(*entry, "Index");
        auto voltage = integerProperty(*entry, "MaxVoltage");
        auto current = integerProperty(*entry, "MaxCurrent");
        if (!index || !voltage || !current) continue;
        profiles.push_back({{"Index", *index}, {"MaxVoltage", *voltage}, {"MaxCurrent", *current}});
    }
    s.usbPDProfiles = std::move(profiles);
}

// The first entry that names a vendor or a revision is the charger's.
void readChargerIdentity(const Dict& root, PowerSnapshot& s) {
    auto entries = dictionaryArray(root, "FedDetails");
    if (!entries) return;
    for (const auto* entry : *entries) {
        const auto vendor = integerProperty(*entry, "FedVendorID").value_or(0);
        const auto revision = integerProperty(*entry, "FedPdSpecRevision").value_or(0);
        if (vendor == 0 && revision == 0) continue;
        s.chargerVendorID = vendor;
        s.pdSpecRevision = revision;
        s.chargerProductID = integerProperty(*entry, "FedProductID");
        return;
    }
}

// The first port controller that reports power is the charging port, counted from 1.
void readChargingPort(const Dict& root, PowerSnapshot& s) {
    auto entries = dictionaryArray(root, "PortControllerInfo");
    if (!entries) return;
    for (std::size_t p = 0; p < entries->size(); ++p) {
        const auto power = integerProperty(*(*entries)[p], "PortControllerMaxPower");
        if (!power || *power < 1) continue;
        s.portMaxPower_mW = *power;
        s.chargingPortIndex = static_cast<std::int64_t>(p) + 1;
        return;
    }
}

std::optional<std::string> trimmedSerial(const Dict& root) {
    auto serial = stringProperty(root, "Serial");
    if (!serial) return std::nullopt;
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = serial->find_first_not_of(blanks);
    if (first == std::string::npos) return std::nullopt;
    const auto last = serial->find_last_not_of(blanks);
    return serial->substr(first, last - first + 1);
}

}  // namespace

IOKitPowerProvider::IOKitPowerProvider(std::shared_ptr<const Registry> registry,
                                       std::shared_ptr<const PowerSources> powerSources,
                                       std::shared_ptr<ConnectionTypeService> connectionTypes,
                                       std::shared_ptr<Clock> clock)
    : registry_(std::move(registry)),
      powerSources_(std::move(powerSources)),
      connectionTypes_(std::move(connectionTypes)),
      clock_(std::move(clock)) {}

std::int64_t IOKitPowerProvider::signedAmperage(std::int64_t raw, bool /*isCharging*/,
                                                bool externalConnected) {
    std::int64_t v = raw >= 0x8000 ? raw - 65536 : raw;
    if (!externalConnected && v > 0) v = -v;
    return v;
}

std::optional<std::int64_t> IOKitPowerProvider::validTime(std::optional<std::int64_t> minutes) {
    if (!minutes || *minutes < 1 || *minutes > 5999) return std::nullopt;
    return minutes;
}

std::optional<PowerSnapshot> IOKitPowerProvider::fetchSnapshot() {
    const auto entry = registry_->firstMatchingService(BatteryRegistryReader::batteryClass);
    if (!entry) return std::nullopt;
    const auto merged = BatteryRegistryReader::properties(*registry_, *entry);
    if (!merged) return std::nullopt;
    const Dict& root = *merged;
    const auto voltage = integerProperty(root, "Voltage");
    const auto installed = boolProperty(root, "BatteryInstalled");
    if (!voltage || !installed) return std::nullopt;

    PowerSnapshot s;
    s.voltage_mV = *voltage;
    s.batteryInstalled = *installed;
    s.currentCapacity_mAh = integerProperty(root, "AppleRawCurrentCapacity").value_or(0);
    s.maxCapacity_mAh = integerProperty(root, "AppleRawMaxCapacity").value_or(0);
    s.isCharging = boolProperty(root, "IsCharging").value_or(false);
    s.externalConnected = boolProperty(root, "ExternalConnected").value_or(false);
    const auto amperage = integerProperty(root, "Amperage");
    const auto instant = integerProperty(root, "InstantAmperage");
    s.instantAmperage_mA = signedAmperage(instant.value_or(amperage.value_or(0)), s.isCharging,
                                          s.externalConnected);
    s.amperage_mA = signedAmperage(amperage.value_or(0), s.isCharging, s.externalConnected);
    readAdapterDetails(root, s);
    readTelemetry(root, s);
    readChargerData(root, s);
    readBatteryData(root, s);
    readPDProfiles(root, s);
    readChargerIdentity(root, s);
    readChargingPort(root, s);
    s.designCycleCount = integerProperty(root, "DesignCycleCount9C");
    s.connectionType = connectionTypes_->detect(s.adapterDescription, s.externalConnected);
    s.nominalCapacity_mAh = integerProperty(root, "NominalChargeCapacity").value_or(s.maxCapacity_mAh);
    s.designCapacity_mAh = integerProperty(root, "DesignCapacity").value_or(0);
    s.cycleCount = integerProperty(root, "CycleCount").value_or(0);
    s.temperature_cC = integerProperty(root, "Temperature").value_or(0);
    s.fullyCharged = boolProperty(root, "FullyCharged").value_or(false);
    s.timeRemaining_min = validTime(integerProperty(root, "TimeRemaining"));
    s.avgTimeToEmpty_min = validTime(integerProperty(root, "AvgTimeToEmpty"));
    s.timestamp = clock_->now();
    s.cableType = connectionTypes_->detectCableType();
    s.batterySerial = trimmedSerial(root);
    s.iopsPercent = readIOPSPercent();
    return s;
}

std::optional<std::int64_t> IOKitPowerProvider::readIOPSPercent() const {
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return std::nullopt;
    for (const auto& description : *sources) {
        const Dict* dict = description ? description->dictionary() : nullptr;
        if (dict == nullptr) continue;
        if (stringProperty(*dict, "Type") != "InternalBattery") continue;
        if (auto capacity = integerProperty(*dict, "Current Capacity")) return capacity;
    }
    return std::nullopt;
}

}  // namespace pelmox
