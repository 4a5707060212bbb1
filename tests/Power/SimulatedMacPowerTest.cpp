#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/Power/PowerPhase.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedMoment.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "Support/TempDir.h"

namespace pelmox {

// Readable phases in failure messages.
inline void PrintTo(PowerPhase phase, std::ostream* out) { *out << caseName(phase); }

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The application's readers on top of a simulated Mac in a fresh directory, on a virtual clock.
// A charge control the test changes while the Mac's file queue may ask for it. Shared by the
// source, so a look the queue makes after the test's last line still reads a live value.
class ChargeControlSetting {
public:
    void set(SimulatedChargeControl value) {
        std::lock_guard lock(mutex_);
        current_ = value;
    }
    static std::function<SimulatedChargeControl()> sourceOf(const std::shared_ptr<ChargeControlSetting>& setting) {
        return [setting] {
            std::lock_guard lock(setting->mutex_);
            return setting->current_;
        };
    }

private:
    std::mutex mutex_;
    SimulatedChargeControl current_;
};

class SimulatedMacPowerTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open() {
        mac = SimulatedMac::open(dir / "sim", clock);
        auto registry = std::make_shared<SimulatedRegistry>(mac);
        sources = std::make_shared<SimulatedPowerSources>(mac);
        provider = std::make_unique<IOKitPowerProvider>(
            registry, sources, std::make_shared<ConnectionTypeService>(registry, clock), clock);
    }

    PowerSnapshot snapshot() {
        auto s = provider->fetchSnapshot();
        if (!s) throw std::runtime_error("no snapshot");
        return *s;
    }

    static PowerPhase phaseOf(const PowerSnapshot& s) {
        return powerPhaseFrom(s, s.rawWattage(), {ThermalState::nominal, std::numeric_limits<double>::infinity()});
    }

    json machineFile() const { return json::parse(*readWholeFile(mac->machineFile())); }

    void writeMachineFile(const json& document) const {
        ASSERT_EQ(writeFileAtomically(mac->machineFile(), document.dump(2), 0600), std::nullopt);
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedPowerSources> sources;
    std::unique_ptr<IOKitPowerProvider> provider;
};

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
    for (int minute = 0; minute < 4 * 60 && !previous.fullyCharged; ++minute) {
        clock->advance(1min);
        const auto s = snapshot();
        EXPECT_GE(s.currentCapacity_mAh, previous.currentCapacity_mAh);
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
    const auto drained = before.currentCapacity_mAh - after.currentCapacity_mAh;
    EXPECT_GT(drained, 1000);
    EXPECT_LT(drained, 1400);
    ASSERT_TRUE(after.timeRemaining_min);
    EXPECT_NEAR(static_cast<double>(*after.timeRemaining_min), after.currentCapacity_mAh / 1200.0 * 60, 30);
}

// Every entry of a registry: which of the published classes it is, its children and its
// properties, in identifier order.
struct RegistryEntryView {
    std::vector<bool> classes;
    std::vector<RegistryEntryID> descendants;
    std::optional<PropertyDictionary> properties;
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
    const std::vector<std::function<void()>> steps{
        [&] { clock->advance(10min); },
        [&] { mac->update([](SimulatedMachine& m) { m.adapter.connected = false; }); },
        [&] { clock->advance(20min); },
        [&] {
            mac->update([](SimulatedMachine& m) {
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
        const auto moment = SimulatedMoment::hold();
        const auto followed = entriesOf(*following);
        EXPECT_EQ(followed, entriesOf(SimulatedRegistry(mac))) << "after step " << i;
        EXPECT_NE(followed, first) << "step " << i << " changed what the registry shows";
        first = followed;
    }
}

TEST_F(SimulatedMacPowerTest, EditedMachineFileIsPickedUpAndAnnounced) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    auto document = machineFile();
    document["adapter"]["connected"] = false;
    document["thermalSensors"] = json::array({{{"name", "Keyboard"}}});
    document["battery"]["futureKey"] = 7;
    writeMachineFile(document);
    clock->advance(1s);
    mac->settle();
    EXPECT_EQ(changes.load(), 1);
    EXPECT_EQ(phaseOf(snapshot()), PowerPhase::draining);

    mac->update([](SimulatedMachine& m) { m.loadWatts = 20; });
    const auto rewritten = machineFile();
    EXPECT_EQ(rewritten["thermalSensors"][0]["name"], "Keyboard") << "keys of later versions survive";
    EXPECT_EQ(rewritten["battery"]["futureKey"], 7);
    EXPECT_EQ(rewritten["loadWatts"], 20.0);

    mac->update([](SimulatedMachine& m) { m.adapter.connected = true; });
    EXPECT_EQ(changes.load(), 2) << "update() announces at once";
    subscription.reset();
    mac->update([](SimulatedMachine& m) { m.adapter.connected = false; });
    clock->advance(2s);
    EXPECT_EQ(changes.load(), 2);
}

TEST_F(SimulatedMacPowerTest, PercentageMovesAreAnnouncedWhileCharging) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    const auto start = snapshot().iopsPercent;
    clock->advance(10min);
    const auto end = snapshot().iopsPercent;
    ASSERT_TRUE(start && end);
    EXPECT_EQ(changes.load(), *end - *start);
}

TEST_F(SimulatedMacPowerTest, StateIsSharedThroughTheFileWithAnotherProcess) {
    clock->advance(10min);
    const auto here = snapshot();
    mac->settle();
    EXPECT_GT(machineFile()["battery"]["charge_mAh"].get<double>(), 4970 + 500)
        << "the advanced state was written back";
    // A second process on the same directory and time sees the same battery.
    auto other = SimulatedMac::open(dir / "sim", clock);
    EXPECT_NEAR(other->current()->machine.battery.charge_mAh, static_cast<double>(here.currentCapacity_mAh), 1);
}

TEST_F(SimulatedMacPowerTest, BrokenMachineFileIsRefusedAtOpenAndIgnoredLater) {
    LogCapture logs;
    auto document = machineFile();
    document["adapter"]["watts"] = "ninety-six";
    writeMachineFile(document);
    EXPECT_EQ(snapshot().adapterWatts, 96) << "the last good machine goes on";
    EXPECT_EQ(logs.count(LogLevel::error), 0u) << "not before the file stayed as it is";
    clock->advance(SimulatedMac::watchInterval);
    EXPECT_EQ(snapshot().adapterWatts, 96);
    EXPECT_EQ(logs.count(LogLevel::error, "\"adapter.watts\" must be an integer"), 1u);
    clock->advance(SimulatedMac::watchInterval);
    snapshot();
    EXPECT_EQ(logs.count(LogLevel::error), 1u) << "logged once per edit";
    try {
        SimulatedMac::open(dir / "sim", clock);
        FAIL() << "a broken file must not open";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("adapter.watts"), std::string::npos) << e.what();
    }
}

TEST_F(SimulatedMacPowerTest, ChargeControlHooksHoldOrDrainOnTheAdapter) {
    const auto control = std::make_shared<ChargeControlSetting>();
    mac->setChargeControlSource(ChargeControlSetting::sourceOf(control));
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
    EXPECT_EQ(sources->sourceDescriptions()->size(), 0u);
    EXPECT_FALSE(IOPSFallbackProvider(sources, clock).fetchSnapshot());
}

TEST_F(SimulatedMacPowerTest, AMacWithoutABatteryReportsNoneOfItsFigures) {
    mac->update([](SimulatedMachine& m) { m.battery.installed = false; });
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
    const auto s = IOPSFallbackProvider(sources, clock).fetchSnapshot();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->externalConnected);
    EXPECT_TRUE(s->isCharging);
    EXPECT_TRUE(s->batteryInstalled);
    EXPECT_EQ(s->iopsPercent, 60);
    ASSERT_TRUE(s->timeRemaining_min);
    EXPECT_GT(*s->timeRemaining_min, 0);
}

TEST_F(SimulatedMacPowerTest, ReadersOnOtherThreadsSeeAMonotonicChargeWhileTimeMoves) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> regressions{0};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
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
    mac->update([](SimulatedMachine& m) { m.loadWatts = 30; });
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(regressions.load(), 0);
    EXPECT_GE(changes.load(), 3) << "five minutes of charging move the percentage";
}

// The many reads of one moment share one reading of the machine (and the registry one tree); a
// change of the machine or of the charge control, or a second of the clock, makes a new one.
TEST_F(SimulatedMacPowerTest, ReadsOfOneMomentShareOneReading) {
    const auto first = mac->current();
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
    const auto reading = mac->current();
    EXPECT_EQ(readCHTE(), 0);
    auto nested = SimulatedMoment::hold();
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

// A watching Mac looks at its files only once its folders changed, and still sees within two
// seconds a charge-inhibit key the helper writes and an edit of the machine file.
TEST_F(SimulatedMacPowerTest, AWatchingMacSeesTheHelpersKeysAndEditsInTime) {
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    clock->advance(3s);
    mac->settle();
    const int before = changes.load();
    ASSERT_TRUE(mac->current()->battery.isCharging);

    ASSERT_EQ(SimulatedSmcStore::update(mac->controllerDirectory(), SmcKeySet::newer, [](SimulatedSmcStore& store) {
                  auto key = *store.key("CHTE");
                  key.bytes = {1, 0, 0, 0};
                  store.setKey("CHTE", key);
                  return true;
              }),
              std::nullopt);
    clock->advance(2s);
    mac->settle();
    EXPECT_GT(changes.load(), before) << "charging stopped";
    EXPECT_FALSE(mac->current()->battery.isCharging);

    auto document = machineFile();
    document["adapter"]["connected"] = false;
    writeMachineFile(document);
    const int held = changes.load();
    clock->advance(2s);
    mac->settle();
    EXPECT_GT(changes.load(), held) << "the adapter went away";
}

// The clock's timer thread never waits for the file: while another process holds the machine
// file's lock, a second of the clock passes at once and the edit waits on the Mac's own queue.
TEST_F(SimulatedMacPowerTest, FileWorkNeverHoldsUpTheClock) {
    LogCapture logs;
    std::atomic<int> changes{0};
    auto subscription = sources->observeChanges([&] { ++changes; });
    auto lock = FileLock::acquire(mac->directory() / SimulatedMac::lockFileName, 1s);
    ASSERT_TRUE(lock);
    auto document = machineFile();
    document["adapter"]["connected"] = false;
    writeMachineFile(document);
    int otherTimer = 0;
    clock->callAfter(1s, [&] { ++otherTimer; });
    clock->advance(1s);
    EXPECT_EQ(otherTimer, 1);
    EXPECT_EQ(changes.load(), 0) << "the edit waits for the lock, not the clock";
    lock.reset();
    mac->settle();
    EXPECT_EQ(changes.load(), 1);
    EXPECT_FALSE(snapshot().externalConnected);
    EXPECT_EQ(logs.count(LogLevel::error), 0u) << "the lock came in time";
}

// A person unplugs the charger 20 s after the last write-back and leaves "updatedAt" as it was:
// the battery goes on from where it is, not from the file's older state.
TEST_F(SimulatedMacPowerTest, AnEditAppliesFromTheMomentItIsRead) {
    clock->advance(SimulatedMac::persistInterval);
    snapshot();
    mac->settle();
    clock->advance(20s);
    const auto charging = snapshot();
    auto document = machineFile();
    ASSERT_LT(document["battery"]["charge_mAh"].get<double>(), static_cast<double>(charging.currentCapacity_mAh) - 10)
        << "the file holds the charge of 20 s ago";
    document["adapter"]["connected"] = false;
    writeMachineFile(document);
    const auto unplugged = snapshot();
    EXPECT_FALSE(unplugged.externalConnected);
    EXPECT_EQ(unplugged.currentCapacity_mAh, charging.currentCapacity_mAh) << "no step backwards";

    document["battery"]["charge_mAh"] = 3000.0;
    writeMachineFile(document);
    EXPECT_EQ(snapshot().currentCapacity_mAh, 3000) << "a key the edit names takes its value";
    document.erase("updatedAt");
    document["loadWatts"] = 20.0;
    writeMachineFile(document);
    const auto loaded = snapshot();
    EXPECT_EQ(loaded.currentCapacity_mAh, 3000);
    EXPECT_FALSE(loaded.externalConnected);
}

// An editor that saves in place empties the file and then writes it: a look in between sees an
// empty or half-written file, which is not reported, and the edit then applies.
TEST_F(SimulatedMacPowerTest, AnEditWrittenInPlaceIsNotReportedWhileItIsBeingWritten) {
    LogCapture logs;
    auto document = machineFile();
    document["adapter"]["connected"] = false;
    const std::string text = document.dump(2);
    for (const std::string& partial : {std::string(), text.substr(0, text.size() / 2)}) {
        {
            std::ofstream file(mac->machineFile(), std::ios::trunc);
            file << partial;
        }
        EXPECT_TRUE(snapshot().externalConnected) << "the last good machine goes on";
    }
    {
        std::ofstream file(mac->machineFile(), std::ios::trunc);
        file << text;
    }
    EXPECT_FALSE(snapshot().externalConnected) << "the edit applies";
    clock->advance(SimulatedMac::watchInterval);
    EXPECT_FALSE(snapshot().externalConnected);
    EXPECT_EQ(logs.count(LogLevel::error), 0u);
}

// A typo is logged once and never written over, however long the Mac runs; a change made by the
// program keeps the person's file aside first.
TEST_F(SimulatedMacPowerTest, AFileThatDoesNotParseIsNeverWrittenOver) {
    LogCapture logs;
    const std::string typo = "{\"adapter\": {\"connected\": fals}}";
    ASSERT_EQ(writeFileAtomically(mac->machineFile(), typo, 0600), std::nullopt);
    for (int i = 0; i < 4; ++i) {
        clock->advance(SimulatedMac::persistInterval);
        EXPECT_TRUE(snapshot().externalConnected) << "the last good machine goes on";
    }
    mac->settle();
    EXPECT_EQ(*readWholeFile(mac->machineFile()), typo);
    EXPECT_EQ(logs.count(LogLevel::error), 1u);

    mac->update([](SimulatedMachine& m) { m.loadWatts = 20; });
    EXPECT_EQ(*readWholeFile(mac->directory() / SimulatedMac::rejectedFileName), typo);
    EXPECT_EQ(machineFile()["loadWatts"], 20.0);
}

// Files that would exhaust the stack or the memory are refused like any other broken file.
TEST_F(SimulatedMacPowerTest, DeeplyNestedOrHugeFilesAreRefusedWithoutHarm) {
    const std::pair<std::string, const char*> rows[] = {
        {"{\"x\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}", "nested deeper"},
        {"{\"x\": \"" + std::string(SimulatedMachine::maxFileBytes, 'a') + "\"}", "larger than"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(message);
        LogCapture logs;
        ASSERT_EQ(writeFileAtomically(mac->machineFile(), text, 0600), std::nullopt);
        EXPECT_TRUE(snapshot().batteryInstalled);
        clock->advance(SimulatedMac::watchInterval);
        EXPECT_TRUE(snapshot().batteryInstalled);
        EXPECT_EQ(logs.count(LogLevel::error, message), 1u);
        EXPECT_THROW(SimulatedMac::open(dir / "sim", clock), std::runtime_error);
    }
}

// A deleted folder is made again at the next look, with one notice; one that cannot be made is
// reported once and tried again quietly.
TEST_F(SimulatedMacPowerTest, DeletedFolderIsMadeAgainWithoutFloodingTheLog) {
    {
        LogCapture logs;
        std::filesystem::remove_all(mac->directory());
        for (int second = 0; second < 10; ++second) {
            clock->advance(1s);
            snapshot();
        }
        mac->settle();
        EXPECT_NEAR(machineFile()["battery"]["charge_mAh"].get<double>(),
                    static_cast<double>(snapshot().currentCapacity_mAh), 20);
        EXPECT_EQ(logs.count(LogLevel::notice, "machine file was gone"), 1u);
        EXPECT_EQ(logs.count(LogLevel::error), 0u);
    }
    LogCapture logs;
    std::filesystem::remove_all(mac->directory());
    std::ofstream(mac->directory()) << "a file where the folder was";
    for (int second = 0; second < 10; ++second) {
        clock->advance(1s);
        EXPECT_TRUE(snapshot().batteryInstalled) << "the machine in memory goes on";
    }
    mac->settle();
    EXPECT_EQ(logs.count(LogLevel::error), 1u);
    std::filesystem::remove(mac->directory());
    clock->advance(1s);
    snapshot();
    mac->settle();
    EXPECT_TRUE(std::filesystem::exists(mac->machineFile()));
}

TEST_F(SimulatedMacPowerTest, InvalidUpdateIsRefusedAndWritesNothing) {
    const auto before = *readWholeFile(mac->machineFile());
    EXPECT_THROW(mac->update([](SimulatedMachine& m) { m.adapter.port = 9; }), std::invalid_argument);
    EXPECT_EQ(*readWholeFile(mac->machineFile()), before);
    EXPECT_TRUE(snapshot().externalConnected);
}

}  // namespace
}  // namespace pelmox
