/*
 * Runs the registry-based power provider against an in-memory registry and compares the snapshot
 * it returns. A helper builds a new tree from the given properties, attaches battery banks and
 * ports, and fetches once. The battery entry supplies most of the figures, the ports supply the
 * connection and cable, and the fake power sources supply the percentage. The clock, the fake
 * sources and the port list belong to the fixture, so what a test sets there stays in force for
 * its later reads.
 */
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Hardware/RegistryTree.h"
#include "Power/IOKitPowerProvider.h"
#include "Support/FakePowerSources.h"

namespace pelmox {
namespace {

using Dict = PropertyDictionary;

class IOKitPowerProviderTest : public ::testing::Test {
protected:
    // A fresh registry per read, so a test can vary the entry freely.
    std::optional<PowerSnapshot> read(Dict battery, std::vector<Dict> banks = {}) {
        auto tree = std::make_shared<RegistryTree>();
        // The battery entry goes in first because its handle is the parent under which the banks
        // are added. The ports get no parent.
        const auto entry = tree->add({"AppleSmartBattery", {"IOPMPowerSource"}, std::move(battery)});
        for (auto& bank : banks) tree->add("AppleSmartBatteryBank", Dict{{"BatteryData", std::move(bank)}}, entry);
        for (auto& port : ports) tree->add("AppleHPMInterfaceType10", port);
        auto connections = std::make_shared<ConnectionTypeService>(tree, clock);
        IOKitPowerProvider provider(tree, powerSources, connections, clock);
        return provider.fetchSnapshot();
    }

    // Adds the two keys without which a reading fails, so a test lists just the properties it is
    // about.
    static Dict minimal(Dict extra = {}) {
        extra.emplace("Voltage", 12000);
        extra.emplace("BatteryInstalled", true);
        return extra;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<test::FakePowerSources> powerSources = std::make_shared<test::FakePowerSources>();
    std::vector<Dict> ports;
};

TEST_F(IOKitPowerProviderTest, WholeReadFailsOnlyWithoutEntryVoltageOrInstalledFlag) {
    auto tree = std::make_shared<RegistryTree>();
    auto connections = std::make_shared<ConnectionTypeService>(tree, clock);
    EXPECT_FALSE(IOKitPowerProvider(tree, powerSources, connections, clock).fetchSnapshot()) << "no entry";
    tree->add({"AppleSmartBattery", {}, minimal(), /*readable=*/false});
    EXPECT_FALSE(IOKitPowerProvider(tree, powerSources, connections, clock).fetchSnapshot()) << "unreadable";

    // Types are matched strictly: a voltage must be an integer, so both "12000" and 12000.0 fail,
    // and the installed flag must be a boolean, so 1 does not stand for true.
    const std::pair<const char*, Dict> failures[] = {
        {"voltage as text", {{"Voltage", "12000"}, {"BatteryInstalled", true}}},
        {"voltage as double", {{"Voltage", 12000.0}, {"BatteryInstalled", true}}},
        {"voltage missing", {{"BatteryInstalled", true}}},
        {"installed missing", {{"Voltage", 12000}}},
        {"installed as integer", {{"Voltage", 12000}, {"BatteryInstalled", 1}}},
    };
    for (const auto& [name, props] : failures) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read(props));
    }
    // The voltage has to be present but may be 0, which keeps a removed battery distinct from a
    // failed read.
    auto removed = read({{"Voltage", 0}, {"BatteryInstalled", false}});
    ASSERT_TRUE(removed) << "a removed battery is a reading, not a failure";
    EXPECT_FALSE(removed->batteryInstalled);
}

TEST_F(IOKitPowerProviderTest, MinimalEntryLeavesEveryOtherFieldAtItsDefault) {
    powerSources->sources = {test::FakePowerSources::battery({{"Current Capacity", 57}})};
    auto s = read(minimal());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->voltage_mV, 12000);
    EXPECT_EQ(s->instantAmperage_mA, 0);
    EXPECT_EQ(s->amperage_mA, 0);
    EXPECT_EQ(s->currentCapacity_mAh, 0);
    EXPECT_EQ(s->maxCapacity_mAh, 0);
    EXPECT_EQ(s->nominalCapacity_mAh, 0);
    EXPECT_EQ(s->designCapacity_mAh, 0);
    EXPECT_EQ(s->cycleCount, 0);
    EXPECT_EQ(s->temperature_cC, 0);
    EXPECT_FALSE(s->isCharging || s->externalConnected || s->fullyCharged);
    EXPECT_FALSE(s->timeRemaining_min || s->avgTimeToEmpty_min || s->adapterWatts || s->adapterDescription);
    EXPECT_FALSE(s->systemPowerIn_mW || s->notChargingReason || s->cellVoltages || s->totalOperatingTime);
    EXPECT_FALSE(s->usbPDProfiles || s->chargerVendorID || s->chargingPortIndex || s->batterySerial);
    EXPECT_FALSE(s->socResidency || s->timeAtHighSoc || s->designCycleCount);
    EXPECT_EQ(s->connectionType, std::nullopt) << "not externally connected";
    EXPECT_EQ(s->iopsPercent, 57);
    // An exact match is possible because nothing moves the virtual clock between the read and this
    // check.
    EXPECT_EQ(s->timestamp, clock->now());
}

// Figures from 32768 to 65535 are taken as negative 16-bit numbers: 64536 - 65536 = -1000. A
// figure that is positive without external power is negated, so 1200 becomes -1200, while a
// negative one keeps its sign in either state. A missing instant figure takes the average, but a
// missing average is 0 and does not borrow the instant one.
TEST_F(IOKitPowerProviderTest, AmperageSignRule) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> instant;
        std::optional<std::int64_t> average;
        bool external;
        std::int64_t expectedInstant;
        std::int64_t expectedAverage;
    };
    const Case cases[] = {
        {"16-bit -1", 65535, 65535, true, -1, -1},
        {"average stands in for instant", std::nullopt, 64536, true, -1000, -1000},
        {"positive on battery is negated", std::nullopt, 1200, false, -1200, -1200},
        {"positive on external power stays", 500, 500, true, 500, 500},
        {"negative stays on battery", -300, -300, false, -300, -300},
        {"negative stays on external power", -300, -300, true, -300, -300},
        {"0x8000 is the most negative", 32768, 32767, true, -32768, 32767},
        {"instant and average kept apart", 2000, std::nullopt, true, 2000, 0},
        {"neither present", std::nullopt, std::nullopt, false, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The charging flag is true in all rows, so the rows on battery show that the sign follows
        // ExternalConnected and not IsCharging.
        Dict props = minimal({{"ExternalConnected", row.external}, {"IsCharging", true}});
        // An absent figure leaves its key out altogether. Storing 0 instead would be a real
        // reading and would not let the average stand in.
        if (row.instant) props["InstantAmperage"] = *row.instant;
        if (row.average) props["Amperage"] = *row.average;
        auto s = read(props);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->instantAmperage_mA, row.expectedInstant);
        EXPECT_EQ(s->amperage_mA, row.expectedAverage);
    }
}

// The accepted range is 1 to 5999 minutes, both ends included. Zero, negative figures, 6000 and
// 65535 give no value, and so does the text "45", since texts are not converted.
TEST_F(IOKitPowerProviderTest, TimeEstimatesAreUsedOnlyInTheirRange) {
    const std::pair<PropertyValue, std::optional<std::int64_t>> cases[] = {
        {65535, std::nullopt}, {0, std::nullopt}, {-5, std::nullopt}, {1, 1},
        {5999, 5999},          {6000, std::nullopt}, {"45", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        // The JSON form keeps the quotes around a text, so the trace tells "45" from an integer.
        SCOPED_TRACE(value.toJson().dump());
        auto s = read(minimal({{"TimeRemaining", value}, {"AvgTimeToEmpty", value}}));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->timeRemaining_min, expected);
        EXPECT_EQ(s->avgTimeToEmpty_min, expected);
    }
}

TEST_F(IOKitPowerProviderTest, CapacitiesComeFromTheRawKeysAndNominalFallsBackToMax) {
    // MaxCapacity and CurrentCapacity are present with different numbers, so reading them in place
    // of the raw keys would show up as 100 and 44.
    auto s = read(minimal({{"AppleRawMaxCapacity", 4500}, {"AppleRawCurrentCapacity", 2000},
                           {"MaxCapacity", 100}, {"CurrentCapacity", 44}, {"DesignCapacity", 5000},
                           {"CycleCount", 321}, {"Temperature", 3055}, {"FullyCharged", true}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->maxCapacity_mAh, 4500);
    EXPECT_EQ(s->currentCapacity_mAh, 2000);
    EXPECT_EQ(s->nominalCapacity_mAh, 4500);
    EXPECT_EQ(s->designCapacity_mAh, 5000);
    EXPECT_EQ(s->cycleCount, 321);
    EXPECT_EQ(s->temperature_cC, 3055);
    EXPECT_TRUE(s->fullyCharged);
    // An explicit nominal capacity is used even when it exceeds the raw maximum, here 4700 against
    // 4500.
    auto nominal = read(minimal({{"AppleRawMaxCapacity", 4500}, {"NominalChargeCapacity", 4700}}));
    EXPECT_EQ(nominal->nominalCapacity_mAh, 4700);
}

TEST_F(IOKitPowerProviderTest, NestedDictionariesFillTheirFields) {
    // Where a key sits matters: the daily charge limits lie directly in BatteryData, the operating
    // time and extremes one level deeper in LifetimeData, and the design cycle count at the top of
    // the entry. The numbers are expected back without scaling.
    auto s = read(minimal({
        {"AdapterDetails", Dict{{"Watts", 96}, {"Current", 4700}, {"AdapterVoltage", 20000},
                                {"Description", "pd charger"}, {"AdapterID", 7}, {"UsbHvcHvcIndex", "3"}}},
        {"PowerTelemetryData", Dict{{"SystemPowerIn", 41000}, {"SystemLoad", 9000}, {"WallEnergyEstimate", 45000},
                                    {"AdapterEfficiencyLoss", 4000}, {"SystemCurrentIn", 2050},
                                    {"SystemVoltageIn", 20000}}},
        {"ChargerData", Dict{{"NotChargingReason", 8}, {"SlowChargingReason", 2},
                             {"TimeChargingThermallyLimited", 30}}},
        {"BatteryData", Dict{{"CellVoltage", PropertyArray{3800, 3810}}, {"WeightedRa", PropertyArray{}},
                             {"Qmax", PropertyArray{1, "x"}}, {"DailyMinSoc", 20}, {"DailyMaxSoc", 90},
                             {"LifetimeData", Dict{{"TotalOperatingTime", 100}, {"AverageTemperature", 295},
                                                   {"MinimumTemperature", 5}, {"MaximumTemperature", 44},
                                                   {"MinimumPackVoltage", 9000},
                                                   {"MaximumPackVoltage", 13000}}}}},
        {"DesignCycleCount9C", 1000},
    }));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->adapterWatts, 96);
    EXPECT_EQ(s->adapterCurrent_mA, 4700);
    EXPECT_EQ(s->adapterVoltage_mV, 20000);
    EXPECT_EQ(s->adapterDescription, "pd charger");
    EXPECT_EQ(s->adapterID, 7);
    EXPECT_EQ(s->activePDProfileIndex, std::nullopt) << "a text is not an integer";
    EXPECT_EQ(s->systemPowerIn_mW, 41000);
    EXPECT_EQ(s->systemLoad_mW, 9000);
    EXPECT_EQ(s->wallPowerEstimate_mW, 45000);
    EXPECT_EQ(s->adapterEfficiencyLoss_mW, 4000);
    EXPECT_EQ(s->systemCurrentIn_mA, 2050);
    EXPECT_EQ(s->systemVoltageIn_mV, 20000);
    EXPECT_EQ(s->notChargingReason, 8);
    EXPECT_EQ(s->slowChargingReason, 2);
    EXPECT_EQ(s->timeChargingThermallyLimited, 30);
    EXPECT_EQ(s->cellVoltages, (std::vector<std::int64_t>{3800, 3810}));
    EXPECT_EQ(s->cellResistances, std::vector<std::int64_t>{}) << "an empty array is taken whole";
    // One bad element discards the whole array, so {1, "x"} does not become {1}.
    EXPECT_EQ(s->cellQmax, std::nullopt) << "an array with a non-integer counts as missing";
    EXPECT_EQ(s->dailyMinSoc, 20);
    EXPECT_EQ(s->dailyMaxSoc, 90);
    EXPECT_EQ(s->totalOperatingTime, 100);
    EXPECT_EQ(s->averageTemperature, 295);
    EXPECT_EQ(s->minTemperature, 5);
    EXPECT_EQ(s->maxTemperature, 44);
    EXPECT_EQ(s->minPackVoltage, 9000);
    EXPECT_EQ(s->maxPackVoltage, 13000);
    EXPECT_EQ(s->designCycleCount, 1000);
}

TEST_F(IOKitPowerProviderTest, ProfileChargerAndPortArrays) {
    auto s = read(minimal({
        {"UsbHvcMenu", PropertyArray{Dict{{"Index", 0}, {"MaxVoltage", 5000}, {"MaxCurrent", 3000}},
                                     Dict{{"Index", 1}, {"MaxVoltage", 20000}},
                                     Dict{},
                                     Dict{{"Index", 2}, {"MaxVoltage", 20000}, {"MaxCurrent", 4700}, {"Extra", 1}}}},
        {"FedDetails", PropertyArray{Dict{{"FedVendorID", 0}, {"FedPdSpecRevision", 0}, {"FedProductID", 9}},
                                     Dict{{"FedVendorID", 1452}, {"FedProductID", 28694}},
                                     Dict{{"FedVendorID", 99}, {"FedPdSpecRevision", 3}}}},
        {"PortControllerInfo", PropertyArray{Dict{{"PortControllerMaxPower", 0}}, Dict{},
                                             Dict{{"PortControllerMaxPower", 94000}},
                                             Dict{{"PortControllerMaxPower", 60000}}}},
    }));
    ASSERT_TRUE(s);
    // A profile needs its index, voltage and current to be kept, so the second and third entries
    // are dropped. Index 0 is a valid index, and the unknown key Extra is not carried over.
    const std::vector<PDProfileMap> profiles{{{"Index", 0}, {"MaxVoltage", 5000}, {"MaxCurrent", 3000}},
                                             {{"Index", 2}, {"MaxVoltage", 20000}, {"MaxCurrent", 4700}}};
    EXPECT_EQ(s->usbPDProfiles, profiles);
    // The details come from the second element, since the first has vendor 0: its product 9 is not
    // used, nor is revision 3 from the last element. The second element has no revision, and 0 is
    // expected for it, not an absent value.
    EXPECT_EQ(s->chargerVendorID, 1452);
    EXPECT_EQ(s->pdSpecRevision, 0);
    EXPECT_EQ(s->chargerProductID, 28694);
    // Ports are counted from one. The 94000 sits in the third element, and the two before it, one
    // with power 0 and one empty, are passed over but still counted.
    EXPECT_EQ(s->chargingPortIndex, 3);
    EXPECT_EQ(s->portMaxPower_mW, 94000);

    // These arrays exist but hold nothing usable: a detail entry without a vendor gives none of
    // the three charger fields, and a power of -1 does not select a port.
    auto empty = read(minimal({{"UsbHvcMenu", PropertyArray{}}, {"FedDetails", PropertyArray{Dict{}}},
                               {"PortControllerInfo", PropertyArray{Dict{{"PortControllerMaxPower", -1}}}}}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->usbPDProfiles, std::vector<PDProfileMap>{}) << "present but empty";
    EXPECT_FALSE(empty->chargerVendorID || empty->pdSpecRevision || empty->chargerProductID);
    EXPECT_FALSE(empty->chargingPortIndex || empty->portMaxPower_mW);
}

// Builds a block of 28 32-bit counters (112 bytes) with hours in the first and the last, leaving
// the rest 0. The last counter is the one the tests expect back as time at high charge.
PropertyBytes residency(std::uint32_t highBandHours, std::uint32_t otherHours) {
    PropertyBytes block(112, 0);
    auto put = [&](std::size_t index, std::uint32_t value) {
        // The low byte goes first: 850 is 0x352, stored as 0x52, 0x03, 0, 0. Counter 27 begins at
        // byte 108.
        for (int b = 0; b < 4; ++b) block[index * 4 + b] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    put(0, otherHours);
    put(27, highBandHours);
    return block;
}

// The hours in the block are added up and compared with the operating time. The sum of 1000 is
// about 1.5 % below 1015 and is accepted, but about 2.9 % below 1030 and is rejected. Rejection,
// or a missing operating time, withholds just the derived hours, and the matrix itself is still
// reported. A plain integer is used without this comparison, as 37 beside 1000 shows, and a block
// of 111 bytes yields neither result.
TEST_F(IOKitPowerProviderTest, ResidencyRuleTrustsTheBlockOnlyWhenItAgrees) {
    struct Case {
        const char* name;
        PropertyValue timeAtHighSoc;
        std::optional<std::int64_t> operatingHours;
        bool hasMatrix;
        std::optional<std::int64_t> expected;
    };
    const auto block = residency(150, 850);  // 1000 hours in all
    const Case cases[] = {
        {"agrees within 2 %", block, 1015, true, 150},
        {"disagrees by 3 %", block, 1030, true, std::nullopt},
        {"no operating time", block, std::nullopt, true, std::nullopt},
        {"integer figure", 37, 1000, false, 37},
        {"wrong length", PropertyBytes(111, 0), 1000, false, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Dict lifetime{{"TimeAtHighSoc", row.timeAtHighSoc}};
        if (row.operatingHours) lifetime["TotalOperatingTime"] = *row.operatingHours;
        auto s = read(minimal({{"BatteryData", Dict{{"LifetimeData", lifetime}}}}));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->socResidency.has_value(), row.hasMatrix);
        EXPECT_EQ(s->timeAtHighSoc, row.expected);
    }
}

// The main entry has no BatteryData here. Each bank gives a single cell voltage as an integer, and
// the two are gathered into one list in bank order. The hours come from the first bank, as the
// second has none.
TEST_F(IOKitPowerProviderTest, BankDataReachesTheSnapshotThroughTheReader) {
    auto s = read(minimal(), {{{"CellVoltage", 3801}, {"LifetimeData", Dict{{"TimeAtHighSoc", 12}}}},
                              {{"CellVoltage", 3799}}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cellVoltages, (std::vector<std::int64_t>{3801, 3799}));
    EXPECT_EQ(s->timeAtHighSoc, 12);
}

// Spaces and line breaks around the serial are removed. If nothing remains there is no serial, not
// an empty one, and an integer is not turned into text.
TEST_F(IOKitPowerProviderTest, SerialIsTrimmed) {
    EXPECT_EQ(read(minimal({{"Serial", "  F8Y3281A\n"}}))->batterySerial, "F8Y3281A");
    EXPECT_EQ(read(minimal({{"Serial", " \n\t "}}))->batterySerial, std::nullopt);
    EXPECT_EQ(read(minimal({{"Serial", 12345}}))->batterySerial, std::nullopt);
}

TEST_F(IOKitPowerProviderTest, PercentComesFromTheFirstInternalBatteryWithAnInteger) {
    using test::FakePowerSources;
    // The order of this list is the test: unusable descriptions, a UPS and a battery whose
    // capacity is text must all be passed over before 4100 is reached. The later 12 must not
    // replace it.
    powerSources->sources = {
        std::nullopt,
        PropertyValue(PropertyArray{}),
        PropertyValue(Dict{{"Type", "UPS"}, {"Current Capacity", 99}}),
        FakePowerSources::battery({{"Current Capacity", "80"}}),
        FakePowerSources::battery({{"Current Capacity", 4100}}),
        FakePowerSources::battery({{"Current Capacity", 12}}),
    };
    EXPECT_EQ(read(minimal())->iopsPercent, 4100) << "taken unchanged, without scaling";
    powerSources->fail = true;
    auto s = read(minimal());
    ASSERT_TRUE(s) << "a failing power-sources list does not fail the reading";
    EXPECT_EQ(s->iopsPercent, std::nullopt);
}

TEST_F(IOKitPowerProviderTest, ConnectionAndCableComeFromThePorts) {
    ports = {{{"PortTypeDescription", "USB-C"}, {"ConnectionActive", true}, {"ActiveCable", true},
              {"TransportsProvisioned", PropertyArray{"USB2"}}}};
    auto s = read(minimal({{"ExternalConnected", true}, {"AdapterDetails", Dict{{"Description", "pd charger"}}}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->connectionType, ConnectionType::usbCPD);
    EXPECT_EQ(s->cableType, CableType::active);
    // The port list set above still applies to this read. Without ExternalConnected the connection
    // type is dropped, although the port is still active.
    auto onBattery = read(minimal());
    EXPECT_EQ(onBattery->connectionType, std::nullopt);
    EXPECT_EQ(onBattery->cableType, CableType::active) << "the cable is asked without the flag";
}

}  // namespace
}  // namespace pelmox
