/*
 * Feeds hand-filled power snapshots to a stateless builder and compares the diagnostics that come
 * out. The snapshot carries raw readings, and the connection service, backed by a small registry
 * tree, supplies the link data. Tests often change one snapshot in steps and rebuild, so later
 * checks depend on the fields set earlier in the same test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Hardware/RegistryTree.h"
#include "Power/BatteryDiagnosticsBuilder.h"

namespace pelmox {
namespace {

class BatteryDiagnosticsBuilderTest : public ::testing::Test {
protected:
    BatteryDiagnostics build(const PowerSnapshot& s) { return BatteryDiagnosticsBuilder::build(s, *connections); }

    // Must stay declared before the connection service, because member initializers run in
    // declaration order and the service takes this tree. The port's width and speed are what the
    // adapter test expects to see as 40 Gbps.
    std::shared_ptr<RegistryTree> tree = [] {
        auto t = std::make_shared<RegistryTree>();
        t->add("IOThunderboltPort", {{"Current Link Width", 2}, {"Current Link Speed", 4}});
        return t;
    }();
    std::shared_ptr<ConnectionTypeService> connections =
        std::make_shared<ConnectionTypeService>(tree, std::make_shared<VirtualClock>());
};

TEST_F(BatteryDiagnosticsBuilderTest, EmptySnapshotGivesEmptyDiagnostics) {
    EXPECT_EQ(build(PowerSnapshot{}), BatteryDiagnostics{});
}

TEST_F(BatteryDiagnosticsBuilderTest, ChargingRecordIsPresentWithAnyReasonFigure) {
    PowerSnapshot s;
    s.notChargingReason = 0;
    auto charging = build(s).charging;
    ASSERT_TRUE(charging);
    EXPECT_EQ(*charging, ChargingDiagnostics{}) << "a reason of 0 maps to no text";
    s.notChargingReason = 9;
    s.slowChargingReason = 0x20;
    s.timeChargingThermallyLimited = 120;
    // A reason of 9 (8 + 1) yields two texts joined by a semicolon. The slow charging code is
    // printed in decimal, so 0x20 appears as 32.
    EXPECT_EQ(*build(s).charging, (ChargingDiagnostics{"Battery at charge limit; Optimized Battery Charging",
                                                      "Slow charging (code: 32)", 120}));
}

TEST_F(BatteryDiagnosticsBuilderTest, CellsAndLifetimeAreConverted) {
    PowerSnapshot s;
    s.cellResistances = std::vector<std::int64_t>{100};
    s.cellVoltages = std::vector<std::int64_t>{};
    EXPECT_FALSE(build(s).cellHealth) << "no voltages, no cell health";
    s.cellVoltages = std::vector<std::int64_t>{3800, 3810};
    // Cell voltages go from millivolts to volts (3800 becomes 3.8), resistances keep their unit,
    // and the unset third list comes out empty.
    EXPECT_EQ(build(s).cellHealth, (CellHealth{{3.8, 3.81}, {100}, {}}));

    s.averageTemperature = 295;
    EXPECT_FALSE(build(s).lifetimeStats) << "needs the operating time";
    s.totalOperatingTime = 4000;
    s.minPackVoltage = 9870;
    s.timeAtHighSoc = 1000;
    const auto stats = build(s).lifetimeStats;
    ASSERT_TRUE(stats);
    // Temperatures are stored in tenths, so 295 becomes 29.5, and 9870 mV becomes 9.87 V. Figures
    // missing from the snapshot appear as 0. The high share is 1000 / 4000 = 0.25.
    EXPECT_EQ(*stats, (LifetimeStats{4000, 29.5, 0, 0, 1000, 9.87, 0}));
    EXPECT_EQ(stats->highSocShare(), 0.25);
}

TEST_F(BatteryDiagnosticsBuilderTest, ProfilesMarkTheActiveOne) {
    PowerSnapshot s;
    s.usbPDProfiles = std::vector<PDProfileMap>{
        {{"Index", 1}, {"MaxVoltage", 15000}, {"MaxCurrent", 3000}},
        {{"Index", 2}, {"MaxVoltage", 20000}},
        {},
        {{"Index", 3}, {"MaxVoltage", 20000}, {"MaxCurrent", 4700}},
    };
    // With no active index, the adapter voltage selects the profile and need not match exactly:
    // 20100 is 100 mV from profile 3 but 5100 mV from profile 1. The entries lacking a voltage or
    // a current are dropped.
    s.adapterVoltage_mV = 20100;
    EXPECT_EQ(build(s).usbPDProfiles,
              (std::vector<USBPDProfile>{{1, 15000, 3000, false}, {3, 20000, 4700, true}}));
    // A given index outweighs the voltage, which still points to profile 3. It is compared with
    // the profile's own Index, not its position.
    s.activePDProfileIndex = 1;
    EXPECT_EQ(build(s).usbPDProfiles,
              (std::vector<USBPDProfile>{{1, 15000, 3000, true}, {3, 20000, 4700, false}}));
    s.usbPDProfiles = std::vector<PDProfileMap>{};
    EXPECT_FALSE(build(s).usbPDProfiles);
    // A list whose profiles are all dropped stays present and empty, unlike the empty input list
    // above, which gives no value.
    s.usbPDProfiles = std::vector<PDProfileMap>{{{"Index", 1}}};
    EXPECT_EQ(build(s).usbPDProfiles, std::vector<USBPDProfile>{}) << "present, possibly empty";
}

TEST_F(BatteryDiagnosticsBuilderTest, AdapterInfoOnlyOnExternalPower) {
    PowerSnapshot s;
    s.chargerVendorID = 0x5AC;
    s.adapterID = 0;
    s.pdSpecRevision = 3;
    s.chargingPortIndex = 2;
    s.portMaxPower_mW = 94000;
    s.cableType = CableType::passive;
    EXPECT_FALSE(build(s).adapterInfo);
    s.externalConnected = true;
    const auto info = build(s).adapterInfo;
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isAppleSource);
    EXPECT_EQ(info->pdSpecRevision, "PD 3.1");
    EXPECT_EQ(info->chargingPort, 2);
    EXPECT_EQ(info->portMaxPower_W, 94.0);
    EXPECT_EQ(info->cableType, CableType::passive);
    EXPECT_EQ(info->dataSpeed, "40 Gbps");

    // A non-zero adapter ID or vendor 0x5AC is enough to count as an Apple source. An ID of 0 is
    // no evidence by itself, so {0, 0x291A} is false while {7, 0x291A} is true.
    const std::tuple<std::optional<std::int64_t>, std::optional<std::int64_t>, bool> sources[] = {
        {0, 0x5AC, true}, {0, 0x291A, false}, {7, 0x291A, true}, {std::nullopt, std::nullopt, false}};
    for (const auto& [adapterID, vendor, apple] : sources) {
        s.adapterID = adapterID;
        s.chargerVendorID = vendor;
        EXPECT_EQ(build(s).adapterInfo->isAppleSource, apple);
    }
}

TEST_F(BatteryDiagnosticsBuilderTest, DailyRangeAndDesignCyclesPassThrough) {
    PowerSnapshot s;
    s.dailyMinSoc = 20;
    s.dailyMaxSoc = 80;
    s.designCycleCount = 1000;
    const auto d = build(s);
    EXPECT_EQ(d.dailyMinSoc, 20);
    EXPECT_EQ(d.dailyMaxSoc, 80);
    EXPECT_EQ(d.designCycleCount, 1000);
}

}  // namespace
}  // namespace pelmox
