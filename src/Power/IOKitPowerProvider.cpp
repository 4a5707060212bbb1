/*
 * Turns the battery's registry entry into one PowerSnapshot, then completes it from the
 * power-sources list, the connection-type service and the clock. fetchSnapshot() finds the entry,
 * and snapshotOf() runs inside the registry's read callback, passing the same root view and
 * snapshot to a row of small readers that fill one group of fields apiece. A missing nested
 * dictionary leaves its fields at their defaults, so once the entry is readable, a bad voltage or
 * battery-installed value is what makes a fetch fail. Order matters: the currents need the
 * external-power flag, and the residency check needs the operating hours.
 */
#include "Power/IOKitPowerProvider.h"

#include <algorithm>

#include "Helper/BatteryRegistryReader.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;
using View = BatteryRegistryReader::View;

// A missing key and a value of another kind both end as no value, so callers choose the default
// with value_or() or leave the field absent.
std::optional<std::int64_t> integerOf(const PropertyValue* value) {
    return value != nullptr ? value->integer() : std::nullopt;
}

std::optional<bool> boolOf(const PropertyValue* value) {
    return value != nullptr ? value->boolean() : std::nullopt;
}

// Copies the text out, because the view it comes from is lent only for the duration of the
// registry read.
std::optional<std::string> stringOf(const PropertyValue* value) {
    const auto* text = value != nullptr ? value->string() : nullptr;
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// The pointer borrows from the view and must not be kept past the read callback.
const Dict* dictionaryOf(const PropertyValue* value) { return value != nullptr ? value->dictionary() : nullptr; }

// An array whose every element is a dictionary; anything else counts as missing.
std::optional<std::vector<const Dict*>> dictionaryArray(const View& view, std::string_view key) {
    const auto* value = view.find(key);
    const auto* array = value != nullptr ? value->array() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<const Dict*> entries;
    entries.reserve(array->size());
    for (const auto& item : *array) {
        const auto* entry = item.dictionary();
        // One odd element discards the whole list instead of being skipped, so an index into the
        // result is also the index in the registry's array. An empty array still gives an empty
        // list, not a missing one.
        if (entry == nullptr) return std::nullopt;
        entries.push_back(entry);
    }
    return entries;
}

void readAdapterDetails(const View& root, PowerSnapshot& s) {
    const auto* adapter = dictionaryOf(root.find("AdapterDetails"));
    if (adapter == nullptr) return;
    s.adapterWatts = integerProperty(*adapter, "Watts");
    s.adapterCurrent_mA = integerProperty(*adapter, "Current");
    s.adapterVoltage_mV = integerProperty(*adapter, "AdapterVoltage");
    s.adapterDescription = stringProperty(*adapter, "Description");
    s.adapterID = integerProperty(*adapter, "AdapterID");
    s.activePDProfileIndex = integerProperty(*adapter, "UsbHvcHvcIndex");
}

void readTelemetry(const View& root, PowerSnapshot& s) {
    const auto* telemetry = dictionaryOf(root.find("PowerTelemetryData"));
    if (telemetry == nullptr) return;
    s.systemPowerIn_mW = integerProperty(*telemetry, "SystemPowerIn");
    s.systemLoad_mW = integerProperty(*telemetry, "SystemLoad");
    s.wallPowerEstimate_mW = integerProperty(*telemetry, "WallEnergyEstimate");
    s.adapterEfficiencyLoss_mW = integerProperty(*telemetry, "AdapterEfficiencyLoss");
    s.systemCurrentIn_mA = integerProperty(*telemetry, "SystemCurrentIn");
    s.systemVoltageIn_mV = integerProperty(*telemetry, "SystemVoltageIn");
}

void readChargerData(const View& root, PowerSnapshot& s) {
    const auto* charger = dictionaryOf(root.find("ChargerData"));
    if (charger == nullptr) return;
    s.notChargingReason = integerProperty(*charger, "NotChargingReason");
    s.slowChargingReason = integerProperty(*charger, "SlowChargingReason");
    s.timeChargingThermallyLimited = integerProperty(*charger, "TimeChargingThermallyLimited");
}

// The residency block is trusted for the high-charge hours only when its total matches the
// operating hours; otherwise the registry's own integer figure is used.
void readResidency(const View& battery, PowerSnapshot& s) {
    // The same key may hold a byte block or a plain integer, so the value is looked up once and
    // tried as bytes first.
    const auto* highSoc = battery.findLifetime("TimeAtHighSoc");
    if (const auto* data = highSoc != nullptr ? highSoc->bytes() : nullptr) {
        // The matrix stays in the snapshot even when the total check below rejects it for the
        // high-charge hours.
        s.socResidency = SoCResidencyMatrix::fromData(*data);
    }
    // Needs totalOperatingTime already filled in. Without it, or without a decoded matrix, the
    // test fails before anything is dereferenced and the integer figure is taken.
    if (s.socResidency && s.totalOperatingTime && s.socResidency->agreesWith(*s.totalOperatingTime)) {
        s.timeAtHighSoc = s.socResidency->highSoCHours();
        return;
    }
    s.timeAtHighSoc = integerOf(highSoc);
}

void readLifetime(const View& battery, PowerSnapshot& s) {
    // Must come before readResidency(), which compares the matrix total with this value; read
    // later, the matrix would never be accepted.
    s.totalOperatingTime = integerOf(battery.findLifetime("TotalOperatingTime"));
    s.averageTemperature = integerOf(battery.findLifetime("AverageTemperature"));
    s.minTemperature = integerOf(battery.findLifetime("MinimumTemperature"));
    s.maxTemperature = integerOf(battery.findLifetime("MaximumTemperature"));
    readResidency(battery, s);
    s.minPackVoltage = integerOf(battery.findLifetime("MinimumPackVoltage"));
    s.maxPackVoltage = integerOf(battery.findLifetime("MaximumPackVoltage"));
}

void readBatteryData(const View& battery, PowerSnapshot& s) {
    s.cellVoltages = battery.integerList("CellVoltage");
    s.cellResistances = battery.integerList("WeightedRa");
    s.cellQmax = battery.integerList("Qmax");
    s.dailyMinSoc = integerOf(battery.findData("DailyMinSoc"));
    s.dailyMaxSoc = integerOf(battery.findData("DailyMaxSoc"));
    readLifetime(battery, s);
}

void readPDProfiles(const View& root, PowerSnapshot& s) {
    auto entries = dictionaryArray(root, "UsbHvcMenu");
    if (!entries) return;
    std::vector<PDProfileMap> profiles;
    for (const auto* entry : *entries) {
        auto index = integerProperty(*entry, "Index");
        auto voltage = integerProperty(*entry, "MaxVoltage");
        auto current = integerProperty(*entry, "MaxCurrent");
        // A profile lacking one of the three numbers is dropped on its own, and the rest of the
        // menu survives. The registry's "Index" is kept in the map because positions in the result
        // can then differ from it.
        if (!index || !voltage || !current) continue;
        profiles.push_back({{"Index", *index}, {"MaxVoltage", *voltage}, {"MaxCurrent", *current}});
    }
    // If no entry was complete this assigns an empty list, whereas a missing menu returns earlier
    // and leaves the field untouched.
    s.usbPDProfiles = std::move(profiles);
}

// The first entry that names a vendor or a revision is the charger's.
void readChargerIdentity(const View& root, PowerSnapshot& s) {
    auto entries = dictionaryArray(root, "FedDetails");
    if (!entries) return;
    for (const auto* entry : *entries) {
        // Missing and 0 are treated alike. An entry with vendor 0 but a nonzero revision still
        // wins, and vendor 0 is then stored as it is.
        const auto vendor = integerProperty(*entry, "FedVendorID").value_or(0);
        const auto revision = integerProperty(*entry, "FedPdSpecRevision").value_or(0);
        if (vendor == 0 && revision == 0) continue;
        s.chargerVendorID = vendor;
        s.pdSpecRevision = revision;
        // Taken from the same entry as the vendor, so the identity never mixes two entries; a
        // missing product stays absent.
        s.chargerProductID = integerProperty(*entry, "FedProductID");
        return;
    }
}

// The first port controller that reports power is the charging port, counted from 1.
void readChargingPort(const View& root, PowerSnapshot& s) {
    auto entries = dictionaryArray(root, "PortControllerInfo");
    if (!entries) return;
    for (std::size_t p = 0; p < entries->size(); ++p) {
        const auto power = integerProperty(*(*entries)[p], "PortControllerMaxPower");
        // Ports with no figure, 0 or a negative one are passed over. With maximum powers of 0 and
        // 60,000, p is 1 at the match, so the charging port index becomes 2. When no port
        // qualifies, both fields keep their defaults.
        if (!power || *power < 1) continue;
        s.portMaxPower_mW = *power;
        s.chargingPortIndex = static_cast<std::int64_t>(p) + 1;
        return;
    }
}

std::optional<std::string> trimmedSerial(const View& root) {
    auto serial = stringOf(root.find("Serial"));
    if (!serial) return std::nullopt;
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = serial->find_first_not_of(blanks);
    // A serial that is empty or all blanks counts as missing. Past this point a non-blank
    // character exists, so the search from the end must succeed.
    if (first == std::string::npos) return std::nullopt;
    const auto last = serial->find_last_not_of(blanks);
    // For two spaces, "AB1" and a newline, first is 2 and last is 4, so 3 characters are kept.
    // Blanks inside the serial stay.
    return serial->substr(first, last - first + 1);
}

}  // namespace

// Shares ownership of its four sources. fetchSnapshot() dereferences them without a check, so none
// may be null.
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
    // Values from 32,768 up stand for negatives: 64,036 becomes −1,500, while 32,767 stays
    // positive. A value that is already negative passes through unchanged.
    std::int64_t v = raw >= 0x8000 ? raw - 65536 : raw;
    // Applied after the wrap, so a reading that was already negative is not flipped back: on
    // battery power both 1,500 and 64,036 give −1,500.
    if (!externalConnected && v > 0) v = -v;
    return v;
}

std::optional<std::int64_t> IOKitPowerProvider::validTime(std::optional<std::int64_t> minutes) {
    // The upper limit is 99 hours 59 minutes. Zero is refused too, so a caller sees no estimate
    // rather than "0 minutes left".
    if (!minutes || *minutes < 1 || *minutes > 5999) return std::nullopt;
    return minutes;
}

std::optional<PowerSnapshot> IOKitPowerProvider::fetchSnapshot() {
    const auto entry = registry_->firstMatchingService(BatteryRegistryReader::batteryClass);
    if (!entry) return std::nullopt;
    std::optional<PowerSnapshot> snapshot;
    // Read where the registry holds it: nothing of the entry is copied but the values taken.
    // The registry lends it only for this read, so nothing in it asks the registry again.
    BatteryRegistryReader::read(*registry_, *entry, [&](const View& root) { snapshot = snapshotOf(root); });
    // Still empty either when the callback never ran or when snapshotOf() refused the entry; both
    // count as no reading.
    if (!snapshot) return std::nullopt;
    PowerSnapshot& s = *snapshot;
    // Runs after the read has ended, since it needs the adapter description and external-power
    // flag just taken, and the registry must not be asked again from inside the callback.
    s.connectionType = connectionTypes_->detect(s.adapterDescription, s.externalConnected);
    s.timestamp = clock_->now();
    s.cableType = connectionTypes_->detectCableType();
    s.iopsPercent = readIOPSPercent();
    return snapshot;
}

std::optional<PowerSnapshot> IOKitPowerProvider::snapshotOf(const View& root) {
    // These two are the mandatory values. They are checked before anything else is translated, so
    // an unusable entry costs two lookups.
    const auto voltage = integerOf(root.find("Voltage"));
    const auto installed = boolOf(root.find("BatteryInstalled"));
    if (!voltage || !installed) return std::nullopt;

    PowerSnapshot s;
    s.voltage_mV = *voltage;
    s.batteryInstalled = *installed;
    s.currentCapacity_mAh = integerOf(root.find("AppleRawCurrentCapacity")).value_or(0);
    s.maxCapacity_mAh = integerOf(root.find("AppleRawMaxCapacity")).value_or(0);
    s.isCharging = boolOf(root.find("IsCharging")).value_or(false);
    // Set before the currents below, because signedAmperage() uses this flag to decide the sign.
    s.externalConnected = boolOf(root.find("ExternalConnected")).value_or(false);
    const auto amperage = integerOf(root.find("Amperage"));
    const auto instant = integerOf(root.find("InstantAmperage"));
    // Falls back to the averaged current, then to 0. With "InstantAmperage" missing and "Amperage"
    // at 64,036, both current fields become −1,500. The sign rule is applied after the fallback,
    // so both sources are treated alike.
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
    s.designCycleCount = integerOf(root.find("DesignCycleCount9C"));
    // The fallback reads maxCapacity_mAh, so that field must be filled in first; if both keys are
    // missing the result is 0.
    s.nominalCapacity_mAh = integerOf(root.find("NominalChargeCapacity")).value_or(s.maxCapacity_mAh);
    s.designCapacity_mAh = integerOf(root.find("DesignCapacity")).value_or(0);
    s.cycleCount = integerOf(root.find("CycleCount")).value_or(0);
    s.temperature_cC = integerOf(root.find("Temperature")).value_or(0);
    s.fullyCharged = boolOf(root.find("FullyCharged")).value_or(false);
    s.timeRemaining_min = validTime(integerOf(root.find("TimeRemaining")));
    s.avgTimeToEmpty_min = validTime(integerOf(root.find("AvgTimeToEmpty")));
    s.batterySerial = trimmedSerial(root);
    return s;
}

std::optional<std::int64_t> IOKitPowerProvider::readIOPSPercent() const {
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return std::nullopt;
    for (const auto& description : *sources) {
        const Dict* dict = description ? description->dictionary() : nullptr;
        if (dict == nullptr) continue;
        // A missing "Type" also compares unequal, so such a description is skipped.
        if (stringProperty(*dict, "Type") != "InternalBattery") continue;
        // Returned as found, without dividing by a maximum. A battery description that lacks the
        // number does not end the search; a later one may still supply it.
        if (auto capacity = integerProperty(*dict, "Current Capacity")) return capacity;
    }
    return std::nullopt;
}

}  // namespace pelmox
