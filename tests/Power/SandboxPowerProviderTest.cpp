/*
 * Checks that the sandbox panel's values turn into the expected battery, adapter and rail figures.
 * Most tests call the static snapshot() through one helper that edits a set of default values, so
 * they need neither a config object nor a clock. The others build a provider over a shared
 * SandboxConfig, where an update() shows at the next read. The expected numbers hang together:
 * watts become milliamps at 14.8 V and fractions are cut off, so a changed default or rounding
 * rule moves several tests at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Models/Power/PowerPhase.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Hardware/RegistryTree.h"
#include "Power/BatteryDiagnosticsBuilder.h"
#include "Power/SandboxPowerProvider.h"
#include "Services/Readers/ConnectionTypeService.h"

namespace pelmox::test {
namespace {

using Values = SandboxConfig::Values;
using Source = SandboxPowerSource;
using Load = SandboxLoadPreset;

// Starts from fresh defaults on each call, so an edit names only what differs and nothing leaks
// from one row to the next. The fixed WallTime{} keeps the result independent of the real time.
PowerSnapshot snapshotOf(const std::function<void(Values&)>& edit, bool hostHasBattery = true) {
    Values values;
    edit(values);
    return SandboxPowerProvider::snapshot(values, hostHasBattery, WallTime{});
}

TEST(SandboxPowerProviderTest, DefaultsOnBattery) {
    const PowerSnapshot s = snapshotOf([](Values&) {});
    EXPECT_EQ(s.voltage_mV, 14800);
    EXPECT_EQ(s.maxCapacity_mAh, 8171);
    EXPECT_EQ(s.nominalCapacity_mAh, 8171);
    EXPECT_EQ(s.currentCapacity_mAh, 5883);
    EXPECT_EQ(s.designCapacity_mAh, 8693);
    // The default load of 18000 mW at 14.8 V is 1216.2 mA, cut to 1216; the minus sign means
    // current leaving the battery.
    EXPECT_EQ(s.amperage_mA, -1216);
    EXPECT_EQ(s.instantAmperage_mA, -1216);
    // 5883 mAh drained at 1216 mA lasts 4.84 hours, which is 290 minutes.
    EXPECT_EQ(s.timeRemaining_min, 290);
    EXPECT_EQ(s.avgTimeToEmpty_min, 290);
    EXPECT_EQ(s.temperature_cC, 3450);
    EXPECT_EQ(s.cycleCount, 187);
    EXPECT_EQ(s.systemLoad_mW, 18000);
    // The charge is 5883 of 8171 mAh, or 72 %. The day's range is laid around it, 15 points below
    // and 5 above, which gives 57 and 77.
    EXPECT_EQ(s.dailyMinSoc, 57);
    EXPECT_EQ(s.dailyMaxSoc, 77);
    // Capacity and voltage are split over three cells with the fraction dropped: 8171 / 3 gives
    // 2723 and 14800 / 3 gives 4933, so the cells add up to slightly less than the pack.
    EXPECT_EQ(s.cellQmax, (std::vector<std::int64_t>{2723, 2723, 2723}));
    EXPECT_EQ(s.cellVoltages, (std::vector<std::int64_t>{4933, 4933, 4933}));
    EXPECT_EQ(s.cellResistances, (std::vector<std::int64_t>{45, 47, 44}));
    EXPECT_TRUE(s.batteryInstalled);
    EXPECT_FALSE(s.isCharging || s.externalConnected || s.fullyCharged);
    // For the optional members this tests presence, not value: on battery they must be empty, and
    // even a stored 0 would fail.
    EXPECT_FALSE(s.adapterWatts || s.adapterCurrent_mA || s.adapterVoltage_mV ||
                 s.systemPowerIn_mW || s.adapterDescription || s.wallPowerEstimate_mW ||
                 s.adapterEfficiencyLoss_mW || s.systemCurrentIn_mA || s.systemVoltageIn_mV ||
                 s.pdSpecRevision || s.chargerVendorID || s.chargingPortIndex || s.portMaxPower_mW);
    EXPECT_FALSE(s.connectionType || s.cableType || s.usbPDProfiles || s.activePDProfileIndex);
    EXPECT_FALSE(s.notChargingReason || s.slowChargingReason || s.socResidency || s.batterySerial);
}

TEST(SandboxPowerProviderTest, ChargingOnA96WattCharger) {
    const PowerSnapshot s = snapshotOf([](Values& v) { v.powerSource = Source::acCharging; });
    // The battery gets what the load leaves over: 96 W less 18 W is 78 W, and 78000 mW at 14.8 V
    // is 5270 mA.
    EXPECT_EQ(s.amperage_mA, 5270);
    // While charging, the time is the time to full: the missing 8171 - 5883 = 2288 mAh at 5270 mA
    // take 26 minutes.
    EXPECT_EQ(s.timeRemaining_min, 26);
    EXPECT_TRUE(s.isCharging);
    EXPECT_TRUE(s.externalConnected);
    EXPECT_EQ(s.adapterWatts, 96);
    EXPECT_EQ(s.adapterCurrent_mA, 4800);
    EXPECT_EQ(s.adapterVoltage_mV, 20000);
    EXPECT_EQ(s.systemPowerIn_mW, 96000);
    EXPECT_EQ(s.systemCurrentIn_mA, 4800);
    EXPECT_EQ(s.systemVoltageIn_mV, 20000);
    // The wall figure lies 12 % above the adapter's output, 96000 * 1.12 = 107520, and the loss on
    // the next line is the difference between the two.
    EXPECT_EQ(s.wallPowerEstimate_mW, 107520);
    EXPECT_EQ(s.adapterEfficiencyLoss_mW, 11520);
    EXPECT_EQ(s.portMaxPower_mW, 96000);
    EXPECT_EQ(s.adapterDescription, "96W USB-C Power Adapter");
    EXPECT_EQ(s.connectionType, ConnectionType::thunderbolt4);
    EXPECT_EQ(s.cableType, CableType::active);
    EXPECT_EQ(s.pdSpecRevision, 2);
    EXPECT_EQ(s.chargerVendorID, 0x05AC);
    EXPECT_EQ(s.chargingPortIndex, 1);
    EXPECT_EQ(s.activePDProfileIndex, 3);
}

// The profiles use the battery entry's keys, so the diagnostics show all four with the 20 V one
// active.
TEST(SandboxPowerProviderTest, ChargerProfilesReachTheDiagnostics) {
    const PowerSnapshot s = snapshotOf([](Values& v) {
        v.powerSource = Source::acCharging;
        v.adapterWatts = 140;
    });
    // Nothing is added to this registry, so the profiles checked below have to come from the
    // snapshot.
    auto registry = std::make_shared<RegistryTree>();
    ConnectionTypeService connections(registry, std::make_shared<VirtualClock>());
    const BatteryDiagnostics diagnostics = BatteryDiagnosticsBuilder::build(s, connections);
    ASSERT_TRUE(diagnostics.usbPDProfiles);
    const auto& profiles = *diagnostics.usbPDProfiles;
    // Must stop the test on a mismatch, because the loop indexes the four expected pairs by the
    // size of this list.
    ASSERT_EQ(profiles.size(), 4u);
    // Only the 20 V profile follows the adapter's wattage: 140 W / 20 V is 7000 mA, while the
    // lower voltages stay at 3000 mA.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {5000, 3000}, {9000, 3000}, {15000, 3000}, {20000, 7000}};
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(profiles[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(profiles[i].maxVoltage_mV, expected[i].first);
        EXPECT_EQ(profiles[i].maxCurrent_mA, expected[i].second);
        EXPECT_EQ(profiles[i].isActive, i == 3);
    }
}

// Each power source gives its own figures and the phase it stands for.
TEST(SandboxPowerProviderTest, PowerSourcesAndTheirPhases) {
    struct Row {
        const char* name;
        std::function<void(Values&)> edit;
        std::int64_t amps;
        std::optional<std::int64_t> minutes;
        PowerPhase phase;
    };
    // The -67 mA row is a draw of about 1 W and the -2364 mA row one of about 35 W. The chargers
    // differ by 66 W but the draws only by 34 W, so supplementing keeps a small draw even where
    // load minus adapter would not give one. With an override of 0 the time is still finite: 5883
    // mAh is divided by 1 mA rather than 0, and 5883 * 60 is 352980.
    const std::vector<Row> rows = {
        {"battery", [](Values&) {}, -1216, 290, PowerPhase::draining},
        {"charging", [](Values& v) { v.powerSource = Source::acCharging; }, 5270, 26,
         PowerPhase::charging},
        {"full: a 0.2 W trickle", [](Values& v) { v.powerSource = Source::acFull; }, 13, 0,
         PowerPhase::full},
        {"on hold", [](Values& v) { v.powerSource = Source::acOnHold; }, 0, std::nullopt,
         PowerPhase::onHold},
        {"supplementing, 96 W charger under an extreme load",
         [](Values& v) {
             v.powerSource = Source::acSupplementing;
             v.systemLoad = Load::extreme;
         },
         -67, std::nullopt, PowerPhase::supplementing},
        {"supplementing, 30 W charger under an extreme load",
         [](Values& v) {
             v.powerSource = Source::acSupplementing;
             v.systemLoad = Load::extreme;
             v.adapterWatts = 30;
         },
         -2364, std::nullopt, PowerPhase::supplementing},
        {"override 0 on battery", [](Values& v) { v.wattageOverride = 0.0; }, 0, 352980,
         PowerPhase::draining},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PowerSnapshot s = snapshotOf(row.edit);
        EXPECT_EQ(s.amperage_mA, row.amps);
        EXPECT_EQ(s.timeRemaining_min, row.minutes);
        // Both time fields carry the same figure, also while charging, when it counts towards
        // full.
        EXPECT_EQ(s.avgTimeToEmpty_min, row.minutes);
        // The phase is worked out from the finished snapshot, so this checks that flags and
        // current agree well enough for powerPhaseFrom to recognise the source.
        EXPECT_EQ(powerPhaseFrom(s, s.rawWattage(), {}), row.phase);
    }
    const PowerSnapshot full = snapshotOf([](Values& v) { v.powerSource = Source::acFull; });
    EXPECT_TRUE(full.fullyCharged);
    EXPECT_FALSE(full.isCharging);
    EXPECT_EQ(snapshotOf([](Values& v) { v.powerSource = Source::acOnHold; }).notChargingReason, 8);
}

// Every input of the panel that the provider reads shows in its answers.
TEST(SandboxPowerProviderTest, EveryInputReachesTheReading) {
    struct Row {
        const char* name;
        std::function<void(Values&)> edit;
        std::function<bool(const PowerSnapshot&)> check;
    };
    // Each check looks for a value that the defaults do not give, so an input that is ignored
    // fails its row. The two percentage rows also reach the ends of the day's range: 10 - 15 is
    // held at 0 and 98 + 5 at 100. The override row stays on battery yet expects +2000 mA, because
    // 29.6 W / 14.8 V is taken with its own sign.
    const std::vector<Row> rows = {
        {"powerSource", [](Values& v) { v.powerSource = Source::acCharging; },
         [](const PowerSnapshot& s) { return s.isCharging && s.externalConnected; }},
        {"connectionType",
         [](Values& v) {
             v.powerSource = Source::acCharging;
             v.connectionType = ConnectionType::magsafe3;
         },
         [](const PowerSnapshot& s) { return s.connectionType == ConnectionType::magsafe3; }},
        {"adapterWatts",
         [](Values& v) {
             v.powerSource = Source::acFull;
             v.adapterWatts = 30;
         },
         [](const PowerSnapshot& s) {
             return s.adapterWatts == 30 && s.adapterDescription == "30W USB-C Power Adapter";
         }},
        {"batteryPercentage: low", [](Values& v) { v.batteryPercentage = 10; },
         [](const PowerSnapshot& s) { return s.currentCapacity_mAh == 817 && s.dailyMinSoc == 0; }},
        {"batteryPercentage: high", [](Values& v) { v.batteryPercentage = 98; },
         [](const PowerSnapshot& s) { return s.dailyMaxSoc == 100 && s.dailyMinSoc == 83; }},
        {"batteryHealth", [](Values& v) { v.batteryHealth = 80; },
         [](const PowerSnapshot& s) {
             // 80 % of 8693 mAh is 6954.4, cut to 6954. Health worked back from that is 79.995 %,
             // hence a lower bound instead of an exact 80.
             return s.maxCapacity_mAh == 6954 && s.batteryHealth() > 79.9;
         }},
        {"cycleCount", [](Values& v) { v.cycleCount = 999; },
         [](const PowerSnapshot& s) { return s.cycleCount == 999; }},
        {"temperature", [](Values& v) { v.temperature = 36.25; },
         [](const PowerSnapshot& s) { return s.temperature_cC == 3625; }},
        {"systemLoad", [](Values& v) { v.systemLoad = Load::idle; },
         [](const PowerSnapshot& s) { return s.systemLoad_mW == 3000 && s.amperage_mA == -202; }},
        {"wattageOverride", [](Values& v) { v.wattageOverride = 29.6; },
         [](const PowerSnapshot& s) { return s.amperage_mA == 2000; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.check(snapshotOf(row.edit)));
    }
    // The host's battery, not the simulated model's, decides whether a battery is installed.
    EXPECT_FALSE(
        snapshotOf([](Values& v) { v.macModel = MacModel::macBookAir; }, false).batteryInstalled);
    EXPECT_TRUE(
        snapshotOf([](Values& v) { v.macModel = MacModel::macMini; }, true).batteryInstalled);
}

TEST(SandboxPowerProviderTest, SimulatedComponentsThermalStateAndRails) {
    auto config = std::make_shared<SandboxConfig>();
    auto clock = std::make_shared<VirtualClock>();
    SandboxPowerProvider provider(config, true, clock);
    EXPECT_TRUE(provider.isSimulated());
    EXPECT_EQ(provider.fetchSnapshot()->timestamp, clock->now());

    // Copies the rails, so the later config update cannot change what is compared here.
    SystemPowerRails onBattery = *provider.simulatedSystemPowerRails();
    EXPECT_EQ(onBattery.systemTotalWatts, 18.0);
    EXPECT_EQ(onBattery.batteryWatts, 18.0);
    EXPECT_EQ(onBattery.dcInWatts, std::nullopt);
    EXPECT_EQ(onBattery.thunderboltLeftWatts, 0.0);
    EXPECT_EQ(onBattery.thunderboltRightWatts, 0.0);
    EXPECT_EQ(onBattery.pdBrightnessWatts, 0.4);

    // The provider is not told of the change: it holds the same config and takes the new values at
    // its next call.
    config->update([](Values& v) {
        v.powerSource = Source::acCharging;
        v.systemLoad = Load::heavy;
        v.thermalState = SandboxThermalState::critical;
    });
    const SystemPowerRails plugged = *provider.simulatedSystemPowerRails();
    EXPECT_EQ(plugged.dcInWatts, 96.0);
    // The 96 W coming in less the heavy load's 35 W leaves 61 W for the battery. The figure is
    // positive both here and when discharging, so it gives the size of the flow and not its
    // direction.
    EXPECT_EQ(plugged.batteryWatts, 61.0);
    EXPECT_EQ(plugged.thunderboltLeftWatts, 2.4);
    EXPECT_EQ(provider.simulatedComponentPower(), componentPower(Load::heavy));
    EXPECT_EQ(provider.simulatedThermalState(), ThermalState::critical);
}

TEST(SandboxPowerProviderTest, ValuesOutsideThePanelsRangeStayDefined) {
    // Converting a NaN, an infinity or an oversized double straight to an integer is undefined in
    // C++, as is signed overflow in watts times 1000. The expectations pin the replacement: NaN
    // becomes 0 and everything else stops at the limit of int64.
    const PowerSnapshot s = snapshotOf([](Values& v) {
        v.batteryPercentage = std::numeric_limits<double>::quiet_NaN();
        v.temperature = std::numeric_limits<double>::infinity();
        v.wattageOverride = -1e300;
        v.powerSource = Source::acCharging;
        v.adapterWatts = std::numeric_limits<std::int64_t>::max();
    });
    EXPECT_EQ(s.currentCapacity_mAh, 0);
    EXPECT_EQ(s.dailyMinSoc, 0);
    EXPECT_EQ(s.temperature_cC, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(s.amperage_mA, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(s.systemPowerIn_mW, std::numeric_limits<std::int64_t>::max());
}

// The panel writes on its thread while the poll queue reads: each reading comes from one
// consistent set of values.
TEST(SandboxPowerProviderTest, ReadsOneConsistentCopyWhileThePanelWrites) {
    auto config = std::make_shared<SandboxConfig>();
    SandboxPowerProvider provider(config, true);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Source and load change inside one update(), which is what makes them a pair:
            // charging goes with idle, battery with extreme. A reader that took the two fields at
            // different moments could see a mixed pair.
            config->update([i](Values& v) {
                const bool charging = i % 2 == 0;
                v.powerSource = charging ? Source::acCharging : Source::battery;
                v.systemLoad = charging ? Load::idle : Load::extreme;
            });
        }
        done = true;
    });
    int inconsistent = 0;
    while (!done) {
        const PowerSnapshot s = *provider.fetchSnapshot();
        const bool charging = s.isCharging;
        // Idle is the 3000 mW load, so charging and 3000 must be both true or both false. The
        // defaults, battery at 18000 mW, satisfy this too, so a read before the first write counts
        // as consistent.
        if (charging != (s.systemLoad_mW == 3000)) ++inconsistent;
    }
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    writer.join();
    EXPECT_EQ(inconsistent, 0);
}

}  // namespace
}  // namespace pelmox::test
