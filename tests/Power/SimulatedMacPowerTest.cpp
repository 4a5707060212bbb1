/*
 * Runs a simulated Mac through charging, draining and hardware changes and checks what the
 * application's readers make of it. A test alters the machine with update(), a charge-control
 * source or a step of the virtual clock, then reads it back through the registry-based provider,
 * the power sources list or the SMC. Hours of charging pass without waiting, because a test moves
 * the clock itself. The later tests are about sharing: a registry or list kept across changes has
 * to match one made afresh, and a held moment shields its thread from changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Models/Power/PowerPhase.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedMoment.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "Power/SimulatedMacFixture.h"

// The simulated Mac's battery and charger as the application's readers see them: charging and
// draining, the registry, the charge control, the moments of a tick.
namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::ChargeControlSetting;
// GoogleTest builds a new fixture object for each test and SetUp() opens a new Mac in it, so an
// adapter unplugged or a battery removed in one test does not reach the next.
class SimulatedMacPowerTest : public test::SimulatedMacFixture {};

TEST_F(SimulatedMacPowerTest, FreshMacIsALaptopChargingFromSixtyPercentOnA96WAdapter) {
    const auto file = machineFile();
    EXPECT_EQ(file["modelIdentifier"], "Mac15,9");
    EXPECT_EQ(file["adapter"]["watts"], 96);

    const auto s = snapshot();
    EXPECT_TRUE(s.batteryInstalled);
    EXPECT_TRUE(s.externalConnected);
    EXPECT_TRUE(s.isCharging);
    EXPECT_GT(s.instantAmperage_mA, 0);
    EXPECT_EQ(s.designCapacity_mAh, 8579);
    EXPECT_EQ(s.maxCapacity_mAh, s.nominalCapacity_mAh) << "nominal comes from the pack";
    EXPECT_NEAR(s.batteryPercentage(), 60, 0.5);
    EXPECT_EQ(s.iopsPercent, 60);
    EXPECT_EQ(s.adapterWatts, 96);
    EXPECT_EQ(s.connectionType, ConnectionType::usbCPD);
    EXPECT_EQ(s.cableType, CableType::passive);
    EXPECT_EQ(s.chargingPortIndex, 2);
    EXPECT_EQ(s.chargerVendorID, 0x5AC);
    ASSERT_TRUE(s.cellVoltages);
    EXPECT_EQ(s.cellVoltages->size(), 3u) << "one per bank";
    ASSERT_TRUE(s.socResidency && s.totalOperatingTime);
    EXPECT_TRUE(s.socResidency->agreesWith(*s.totalOperatingTime));
    EXPECT_EQ(s.timeAtHighSoc, s.socResidency->highSoCHours());
    EXPECT_EQ(s.batterySerial, "F8Y3281A0Q1N0M4A7");
    EXPECT_EQ(phaseOf(s), PowerPhase::charging);
    EXPECT_GT(*s.systemPowerIn_mW, *s.systemLoad_mW) << "the adapter feeds the load and the battery";
}

TEST_F(SimulatedMacPowerTest, ChargingSlowsAboveEightyPercentAndStopsAtFull) {
    auto previous = snapshot();
    const auto bulkCurrent = previous.instantAmperage_mA;
    bool sawTaper = false;
    // Goes minute by minute so that samples between 90 percent and full are seen; one long jump
    // would pass over the taper. The bound of 240 steps ends the loop if the battery does not
    // fill, and the assertion after it then fails.
    for (int minute = 0; minute < 4 * 60 && !previous.fullyCharged; ++minute) {
        clock->advance(1min);
        const auto s = snapshot();
        EXPECT_GE(s.currentCapacity_mAh, previous.currentCapacity_mAh);
        // One slow sample is enough, and |= keeps it once seen. The isCharging test leaves out the
        // full battery, whose zero current would otherwise pass as less than half the bulk
        // current.
        if (s.batteryPercentage() > 90 && s.isCharging) sawTaper |= s.instantAmperage_mA < bulkCurrent / 2;
        previous = s;
    }
    ASSERT_TRUE(previous.fullyCharged) << "a 96 W adapter fills the battery within four hours";
    EXPECT_TRUE(sawTaper);
    EXPECT_FALSE(previous.isCharging);
    EXPECT_EQ(previous.instantAmperage_mA, 0);
    EXPECT_EQ(previous.currentCapacity_mAh, previous.maxCapacity_mAh);
    EXPECT_EQ(phaseOf(previous), PowerPhase::full);
    EXPECT_EQ(previous.systemPowerIn_mW, previous.systemLoad_mW) << "the adapter feeds the load alone";

    clock->advance(2h);
    const auto later = snapshot();
    EXPECT_EQ(later.currentCapacity_mAh, previous.currentCapacity_mAh);
    EXPECT_TRUE(later.fullyCharged);
}

TEST_F(SimulatedMacPowerTest, DetachedAdapterDrainsTheBatteryByTheLoad) {
    const auto before = snapshot();
    mac->update([](SimulatedMachine& m) { m.adapter.connected = false; });
    const auto s = snapshot();
    EXPECT_FALSE(s.externalConnected);
    EXPECT_FALSE(s.isCharging);
    EXPECT_LT(s.instantAmperage_mA, 0);
    EXPECT_NEAR(-s.rawWattage(), 14.0, 1.0) << "the battery now carries the 14 W load";
    EXPECT_EQ(phaseOf(s), PowerPhase::draining);
    EXPECT_FALSE(s.adapterWatts);
    EXPECT_EQ(s.connectionType, std::nullopt);
    EXPECT_EQ(machineFile()["adapter"]["connected"], false) << "update() writes the file at once";

    clock->advance(1h);
    const auto after = snapshot();
    // An hour at 14 W takes 14 Wh. At a pack voltage of, say, 11.7 V that is about 1,200 mAh, the
    // middle of the range accepted below.
    const auto drained = before.currentCapacity_mAh - after.currentCapacity_mAh;
    EXPECT_GT(drained, 1000);
    EXPECT_LT(drained, 1400);
    ASSERT_TRUE(after.timeRemaining_min);
    // Divides the charge left by a drain of 1,200 mA: 3,600 mAh would give 180 minutes, with 30
    // minutes allowed either way. This figure is positive while draining, unlike the signed result
    // of PowerMonitor::calculateTimeRemaining.
    EXPECT_NEAR(static_cast<double>(*after.timeRemaining_min), after.currentCapacity_mAh / 1200.0 * 60, 30);
}

// Every entry of a registry: which of the published classes it is, its children and its
// properties, in identifier order.
struct RegistryEntryView {
    std::vector<bool> classes;
    std::vector<RegistryEntryID> descendants;
    std::optional<PropertyDictionary> properties;
    // Compares member by member, so a difference in classes, children or properties makes two
    // views unequal. The vector comparisons in the registry test rest on it.
    bool operator==(const RegistryEntryView&) const = default;
};

std::vector<RegistryEntryView> entriesOf(const Registry& registry) {
    static const std::vector<std::string_view> classNames{
        "AppleSmartBattery",       "AppleSmartBatteryPack",   "AppleSmartBatteryBank",
        "AppleHPMInterfaceType10", "AppleHPMInterfaceType11", "IOThunderboltPort"};
    std::vector<RegistryEntryView> entries;
    for (auto id : registry.matchingServices("IOService")) {
        RegistryEntryView view{{}, registry.descendants(id), registry.properties(id)};
        for (auto name : classNames) view.classes.push_back(registry.conformsTo(id, name));
        entries.push_back(std::move(view));
    }
    return entries;
}

// One registry follows the machine through changes, writing its entries again in place where
// the layout stays; at every step it reads as a registry made afresh does.
TEST_F(SimulatedMacPowerTest, ARegistryFollowingTheMachineReadsAsAFreshOne) {
    const auto following = std::make_shared<SimulatedRegistry>(mac);
    // The steps build on one another, so their order counts. ports[1] is indexed after pop_back()
    // has run, which means the machine must start with at least three ports.
    const std::vector<std::function<void()>> steps{
        [&] { clock->advance(10min); },
        [&] { mac->update([](SimulatedMachine& m) { m.adapter.connected = false; }); },
        [&] { clock->advance(20min); },
        [&] {
            mac->update([](SimulatedMachine& m) {
                // Replacing the whole adapter also overwrites the connected flag that an earlier
                // step cleared.
                m.adapter = SimulatedAdapter{};
                m.adapter.watts = 30;
                m.adapter.cable = "Optical";
                m.adapter.port = 3;
            });
        },
        [&] { mac->update([](SimulatedMachine& m) { m.adapter.port = 1; }); },
        [&] { mac->update([](SimulatedMachine& m) { m.adapter.description = "usb-c charger"; }); },
        [&] { mac->update([](SimulatedMachine& m) { m.adapter.vendorID = 0x1234; }); },
        [&] { mac->update([](SimulatedMachine& m) { m.adapter.pdSpecRevision = 3; }); },
        [&] { mac->update([](SimulatedMachine& m) { m.battery.cellCount = 2; }); },
        [&] { mac->update([](SimulatedMachine& m) { m.ports.pop_back(); }); },
        [&] { mac->update([](SimulatedMachine& m) { m.ports[1].thunderbolt = false; }); },
        [&] { mac->update([](SimulatedMachine& m) { m.ports[1] = SimulatedPort{"MagSafe 3", false}; }); },
        [&] { clock->advance(1h); },
    };
    auto first = entriesOf(*following);
    EXPECT_EQ(first, entriesOf(SimulatedRegistry(mac)));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        // Holding the moment makes both registries below answer from one reading. It is let go at
        // the end of the loop body, before the next step runs, so the next change is not hidden by
        // it.
        const auto moment = SimulatedMoment::hold();
        const auto followed = entriesOf(*following);
        EXPECT_EQ(followed, entriesOf(SimulatedRegistry(mac))) << "after step " << i;
        // Guards the test itself: if a step changed nothing, the match with a fresh registry would
        // prove nothing about following a change.
        EXPECT_NE(followed, first) << "step " << i << " changed what the registry shows";
        first = followed;
    }
}

TEST_F(SimulatedMacPowerTest, PercentageMovesAreAnnouncedWhileCharging) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    const auto start = snapshot().iopsPercent;
    clock->advance(10min);
    const auto end = snapshot().iopsPercent;
    ASSERT_TRUE(start && end);
    // One call per whole percent: a move from 60 to 70 has to give ten calls, even though the
    // clock went forward in a single jump. The count is read without waiting, so the calls must be
    // over by then.
    EXPECT_EQ(changes.load(), *end - *start);
}

TEST_F(SimulatedMacPowerTest, ChargeControlHooksHoldOrDrainOnTheAdapter) {
    const auto control = std::make_shared<ChargeControlSetting>();
    mac->setChargeControlSource(ChargeControlSetting::sourceOf(control));
    // The first flag holds charging and the second drains the battery. The installed source reads
    // the shared setting at each call, so set() takes effect without installing the source again.
    control->set({true, false});
    const auto held = snapshot();
    EXPECT_FALSE(held.isCharging);
    EXPECT_EQ(held.notChargingReason, 1);
    EXPECT_EQ(phaseOf(held), PowerPhase::chargeLimitHold);
    clock->advance(1h);
    EXPECT_EQ(snapshot().currentCapacity_mAh, held.currentCapacity_mAh);

    control->set({false, true});
    const auto forced = snapshot();
    EXPECT_TRUE(forced.externalConnected);
    EXPECT_LT(forced.instantAmperage_mA, 0);
    clock->advance(1h);
    EXPECT_LT(snapshot().currentCapacity_mAh, forced.currentCapacity_mAh - 1000);
}

TEST_F(SimulatedMacPowerTest, MacWithoutBatteryHasNoPowerSourceAndReadsNoBattery) {
    mac->update([](SimulatedMachine& m) { m.battery.installed = false; });
    const auto s = snapshot();
    EXPECT_FALSE(s.batteryInstalled);
    EXPECT_EQ(phaseOf(s), PowerPhase::noBattery);
    // The list is present but empty, not missing. The two readers part ways here: the
    // registry-based provider still returns a snapshot, with batteryInstalled false, while the
    // fallback returns none.
    EXPECT_EQ(sources->sourceDescriptions()->size(), 0u);
    EXPECT_FALSE(IOPSFallbackProvider(sources, clock).fetchSnapshot());
}

TEST_F(SimulatedMacPowerTest, AMacWithoutABatteryReportsNoneOfItsFigures) {
    mac->update([](SimulatedMachine& m) { m.battery.installed = false; });
    // Plain number fields read 0 and optional ones are empty, so a caller has to look at
    // batteryInstalled before taking a 0 for a measurement.
    const auto s = snapshot();
    EXPECT_EQ(s.voltage_mV, 0);
    EXPECT_EQ(s.currentCapacity_mAh, 0);
    EXPECT_EQ(s.maxCapacity_mAh, 0);
    EXPECT_EQ(s.designCapacity_mAh, 0);
    EXPECT_EQ(s.cycleCount, 0);
    EXPECT_EQ(s.temperature_cC, 0);
    EXPECT_EQ(s.instantAmperage_mA, 0);
    EXPECT_FALSE(s.dailyMinSoc);
    EXPECT_FALSE(s.dailyMaxSoc);
    EXPECT_FALSE(s.totalOperatingTime);
    EXPECT_FALSE(s.minPackVoltage);
    EXPECT_FALSE(s.cellVoltages);
    EXPECT_FALSE(s.designCycleCount);
    EXPECT_FALSE(s.batterySerial);
    EXPECT_FALSE(s.timeRemaining_min);
    // The adapter and the system's own telemetry are still there.
    EXPECT_TRUE(s.externalConnected);
    EXPECT_EQ(s.adapterWatts, 96);
    EXPECT_TRUE(s.systemPowerIn_mW);

    // A battery put back reports again.
    mac->update([](SimulatedMachine& m) { m.battery.installed = true; });
    const auto back = snapshot();
    EXPECT_GT(back.designCapacity_mAh, 0);
    EXPECT_TRUE(back.dailyMinSoc);
    EXPECT_TRUE(back.cellVoltages);
}

TEST_F(SimulatedMacPowerTest, FallbackReadsTheSameMachine) {
    // The fallback is given the power sources and no registry, so its figures do not come through
    // the registry entries.
    const auto s = IOPSFallbackProvider(sources, clock).fetchSnapshot();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->externalConnected);
    EXPECT_TRUE(s->isCharging);
    EXPECT_TRUE(s->batteryInstalled);
    EXPECT_EQ(s->iopsPercent, 60);
    ASSERT_TRUE(s->timeRemaining_min);
    EXPECT_GT(*s->timeRemaining_min, 0);
}

// The sources' list is kept while what it shows holds still, and at every step it reads as the
// list of sources made afresh; a list handed out earlier keeps what it said.
TEST_F(SimulatedMacPowerTest, ThePowerSourcesListIsKeptUntilWhatItShowsChanges) {
    const auto first = sources->sourceDescriptions();
    ASSERT_TRUE(first);
    EXPECT_EQ(sources->sourceDescriptions(), first) << "nothing moved: the same list";
    // Taken before the steps and read again after them, when the machine has been charged,
    // unplugged and left without a battery.
    const auto shown = (*first)[0]->dictionary();
    ASSERT_NE(shown, nullptr);

    // The steps add up: after the third, 4 hours and 2 seconds have passed, just beyond the four
    // hours in which the charging test expects a full battery.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"two seconds on", [&] { clock->advance(2s); }},
        {"an hour on", [&] { clock->advance(1h); }},
        {"charged full", [&] { clock->advance(3h); }},
        {"unplugged", [&] { mac->update([](SimulatedMachine& m) { m.adapter.connected = false; }); }},
        {"another pack", [&] { mac->update([](SimulatedMachine& m) { m.battery.serial = "F8Y0000TEST"; }); }},
        {"battery out", [&] { mac->update([](SimulatedMachine& m) { m.battery.installed = false; }); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        const auto kept = sources->sourceDescriptions();
        const auto fresh = SimulatedPowerSources(mac).sourceDescriptions();
        ASSERT_TRUE(kept && fresh) << name;
        EXPECT_EQ(*kept, *fresh) << name;
    }
    EXPECT_EQ(stringProperty(*shown, "Power Source State"), "AC Power") << "the first list kept its figures";
    EXPECT_EQ(integerProperty(*shown, "Current Capacity"), 60);
}

TEST_F(SimulatedMacPowerTest, ReadersOnOtherThreadsSeeAMonotonicChargeWhileTimeMoves) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> regressions{0};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            // Each reader compares with its own last value; a value shared between threads would
            // count a slow reader as a fall in charge.
            std::int64_t last = 0;
            while (!done.load()) {
                const auto s = provider->fetchSnapshot();
                if (!s) continue;
                if (s->currentCapacity_mAh < last) ++regressions;
                last = s->currentCapacity_mAh;
            }
        });
    }
    for (int second = 0; second < 300; ++second) clock->advance(1s);
    // Changes the machine while the readers are running. The adapter stays connected, so even with
    // the higher load the charge may not fall.
    mac->update([](SimulatedMachine& m) { m.loadWatts = 30; });
    done = true;
    // The threads hold references to the locals above, so they are joined before the counts are
    // judged and before those locals are destroyed.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(regressions.load(), 0);
    EXPECT_GE(changes.load(), 3) << "five minutes of charging move the percentage";
}

// The many reads of one moment share one reading of the machine (and the registry one tree); a
// change of the machine or of the charge control, or a second of the clock, makes a new one.
TEST_F(SimulatedMacPowerTest, ReadsOfOneMomentShareOneReading) {
    const auto first = mac->current();
    // Compares shared pointers: equal means the very same reading object, not another one with
    // equal figures.
    EXPECT_EQ(mac->current(), first);
    clock->advance(SimulatedMac::readingInterval / 2);
    EXPECT_EQ(mac->current(), first) << "a gauge reading stands for a while";

    mac->update([](SimulatedMachine& m) { m.loadWatts = 30; });
    const auto changed = mac->current();
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->machine.loadWatts, 30);
    EXPECT_EQ(snapshot().systemLoad_mW, 30'000) << "the registry follows the change at once";

    const auto control = std::make_shared<ChargeControlSetting>();
    mac->setChargeControlSource(ChargeControlSetting::sourceOf(control));
    ASSERT_TRUE(mac->current()->battery.isCharging);
    control->set({true, false});
    EXPECT_FALSE(mac->current()->battery.isCharging) << "a charge-control change is seen at once";
    EXPECT_FALSE(snapshot().isCharging);

    const auto held = mac->current();
    clock->advance(SimulatedMac::readingInterval);
    EXPECT_NE(mac->current(), held);
    EXPECT_GT(mac->current()->machine.updatedAt, held->machine.updatedAt);
}

// Within a held moment every read of its thread, the registry's and the SMC's too, answers what
// was read first, whatever changes meanwhile; other threads read afresh, and so does the thread
// once the moment (with a hold nested in it) is let go.
TEST_F(SimulatedMacPowerTest, AHeldMomentAnswersItsThreadUntilLetGo) {
    // Opened on the Mac's own directory, the one whose SMC store is updated further down.
    SimulatedSmcConnection smc(mac->directory());
    const auto handle = smc.open().handle;
    const auto readCHTE = [&] {
        SMCParamStruct input{};
        input.key = *smcFourCharCode("CHTE");
        input.data8 = SmcCommand::readKey;
        input.keyInfo.dataSize = 4;
        SMCParamStruct output{};
        EXPECT_EQ(smc.callStruct(handle, SmcConnection::structSelector, input, output), IOReturnCode::success);
        return output.bytes[0];
    };

    auto moment = SimulatedMoment::hold();
    // The machine and the SMC key are both read before anything changes, because a held moment
    // answers with what was read first. Without these reads there would be no earlier value to
    // keep.
    const auto reading = mac->current();
    EXPECT_EQ(readCHTE(), 0);
    auto nested = SimulatedMoment::hold();
    // Edits the file directly and not through mac->update(). machineFile() parses the file itself,
    // so the hold does not apply to it.
    auto document = machineFile();
    document["loadWatts"] = 40;
    writeMachineFile(document);
    ASSERT_EQ(SimulatedSmcStore::update(mac->directory(), smc.keySet(), [](SimulatedSmcStore& store) {
                  auto key = *store.key("CHTE");
                  key.bytes = {1, 0, 0, 0};
                  store.setKey("CHTE", key);
                  return true;
              }),
              std::nullopt);
    // Outside a hold this would make the reading stale; here both its age and the edited file have
    // to be ignored.
    clock->advance(SimulatedMac::readingInterval * 3);
    EXPECT_EQ(mac->current(), reading);
    EXPECT_EQ(snapshot().systemLoad_mW, 14'000);
    EXPECT_EQ(readCHTE(), 0);

    std::shared_ptr<const SimulatedMac::Now> elsewhere;
    std::thread([&] { elsewhere = mac->current(); }).join();
    EXPECT_EQ(elsewhere->machine.loadWatts, 40);

    nested.reset();
    EXPECT_EQ(mac->current(), reading) << "the outer hold goes on";
    moment.reset();
    EXPECT_EQ(mac->current()->machine.loadWatts, 40);
    EXPECT_EQ(snapshot().systemLoad_mW, 40'000);
    EXPECT_EQ(readCHTE(), 1);
}

}  // namespace
}  // namespace pelmox
