/*
 * Checks the simulated sensors that read one shared SimulatedMac: energy counters, system
 * information and profiler, and thermal notifications, along with the "system" part of the machine
 * file behind them. The tests change the machine through update or a JSON document, move the
 * virtual clock where time matters, then read the sensor. No real time passes, so energy and
 * notification counts can be predicted. The last test stands apart and pins the byte layout of the
 * SMC record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Hardware/PropertyList.h"
#include "Platform/Hardware/SMCParamStruct.h"
#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Platform/Simulated/SimulatedThermalSource.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Members are destroyed in reverse order, so the fixture lets go of the Mac before the clock and
// the folder it was opened with.
class SimulatedSensorsTest : public ::testing::Test {
  protected:
    void SetUp() override { mac = SimulatedMac::open(dir / "sim", clock); }

    // Read from disk on each call, so a test can alter the returned document without touching the
    // file.
    json machineFile() const { return json::parse(*readWholeFile(mac->machineFile())); }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
};

// A missing channel records a failure as well as returning 0, so a check that expects 0 cannot
// pass merely because the name is wrong.
std::int64_t valueOf(const EnergyChannelSet& set, std::string_view name) {
    for (const auto& channel : set) {
        if (channel.name == name) return channel.value;
    }
    ADD_FAILURE() << "no channel " << name;
    return 0;
}

TEST_F(SimulatedSensorsTest, EnergyCountersGrowWithTheLoadAsTheClockMoves) {
    SimulatedEnergyCounters counters(mac);
    auto energyModel = counters.copyChannelsInGroup("Energy Model");
    auto pmp = counters.copyChannelsInGroup("PMP");
    ASSERT_TRUE(energyModel && pmp);
    EXPECT_FALSE(counters.copyChannelsInGroup("CPU Stats"));
    auto merged = counters.mergeChannels(*energyModel, *pmp);
    ASSERT_TRUE(merged);
    auto subscribed = counters.createSubscription(*merged);
    ASSERT_TRUE(subscribed.subscription && subscribed.channels);
    // The sizes add up only if merging and subscribing neither drop nor join channels of the two
    // groups.
    EXPECT_EQ(subscribed.channels->size(), energyModel->size() + pmp->size());

    auto sample = [&] {
        return *counters.createSamples(*subscribed.subscription, *subscribed.channels);
    };
    const auto start = sample();
    clock->advance(10s);
    const auto tenSeconds = sample();
    const auto delta = counters.createSamplesDelta(start, tenSeconds);
    ASSERT_TRUE(delta);
    // 14 W of load, 7 % of it in the efficiency cores, for 10 s, in millijoules.
    EXPECT_NEAR(static_cast<double>(valueOf(*delta, "ECPU")), 14 * 0.07 * 10 * 1e3, 1);
    // Channels differ in unit: ECPU counts millijoules, 14 * 0.07 * 10 = 9.8 J giving 9800, while
    // this one counts nanojoules, 22.4 J giving 22,400,000,000. That is too large for 32 bits,
    // hence the 64-bit values.
    EXPECT_NEAR(static_cast<double>(valueOf(*delta, "GPU Energy")), 14 * 0.16 * 10 * 1e9, 1e3);

    mac->update([](SimulatedMachine& m) { m.loadWatts = 28; });
    clock->advance(10s);
    // The earlier sample can serve as the start because the clock did not move between taking it
    // and raising the load, so the whole interval runs at 28 W. ECPU should grow by about 19,600
    // instead of 9800.
    const auto doubled = counters.createSamplesDelta(tenSeconds, sample());
    ASSERT_TRUE(doubled);
    EXPECT_NEAR(static_cast<double>(valueOf(*doubled, "ECPU")), 2.0 * valueOf(*delta, "ECPU"), 2);

    mac->update([](SimulatedMachine& m) { m.system.cpuCountersStalled = true; });
    // Taken after the stall begins, so the difference holds no energy from before it. The stall
    // freezes the two CPU channels and DRAM but not the whole set, as ANE shows.
    const auto beforeStall = sample();
    clock->advance(10s);
    const auto stalled = counters.createSamplesDelta(beforeStall, sample());
    ASSERT_TRUE(stalled);
    EXPECT_EQ(valueOf(*stalled, "ECPU"), 0);
    EXPECT_EQ(valueOf(*stalled, "PCPU"), 0);
    EXPECT_EQ(valueOf(*stalled, "DRAM"), 0);
    EXPECT_GT(valueOf(*stalled, "ANE"), 0);

    // One sample has the merged channels and the other just the PMP group, so there is no matching
    // pair to subtract.
    EXPECT_FALSE(counters.createSamplesDelta(start, *pmp)) << "samples of different channels";
}

TEST_F(SimulatedSensorsTest, LoaderOpensOnlyTheLibraryPath) {
    auto loader = SimulatedEnergyCounters::loader(mac);
    EXPECT_TRUE(loader(SimulatedEnergyCounters::libraryPath));
    EXPECT_FALSE(loader("/System/Library/PrivateFrameworks/IOReport.framework/IOReport"));
    EXPECT_TRUE(loader(SimulatedEnergyCounters::libraryPath)->hasFunction("IOReportIterate"));
    EXPECT_FALSE(
        loader(SimulatedEnergyCounters::libraryPath)->hasFunction("IOReportGetChannelCount"));
}

TEST_F(SimulatedSensorsTest, SystemMemberOfTheMachineFileIsReadWrittenAndChecked) {
    EXPECT_EQ(machineFile()["system"],
              (json{{"osVersion", "26.2"},
                    {"thermalState", "nominal"},
                    {"cpuCountersStalled", false},
                    {"asleep", false},
                    {"lidClosed", false},
                    {"externalDisplayConnected", true}}));
    auto document = machineFile();
    document["system"]["osVersion"] = "27.0.1";
    document["system"]["thermalState"] = "serious";
    document["system"]["asleep"] = true;
    document["system"]["lidClosed"] = true;
    document["system"]["externalDisplayConnected"] = false;
    // A member the program does not know must survive reading and writing back, so that saving the
    // machine does not erase it.
    document["system"]["fanCurve"] = "kept";
    const auto machine = SimulatedMachine::fromJson(document, clock->now());
    EXPECT_EQ(machine.system.version(), (OperatingSystemVersion{27, 0, 1}));
    EXPECT_EQ(machine.system.thermalState, ThermalState::serious);
    EXPECT_TRUE(machine.system.asleep);
    EXPECT_TRUE(machine.system.lidClosed);
    EXPECT_FALSE(machine.system.externalDisplayConnected);
    EXPECT_EQ(machine.toJson()["system"]["fanCurve"], "kept");
    EXPECT_EQ(machine.toJson()["system"]["asleep"], true);
    EXPECT_EQ(machine.toJson()["system"]["lidClosed"], true);

    // Members left out keep their defaults.
    const auto sparse =
        SimulatedMachine::fromJson(json{{"system", {{"asleep", true}}}}, clock->now());
    EXPECT_TRUE(sparse.system.asleep);
    EXPECT_FALSE(sparse.system.lidClosed);
    EXPECT_EQ(sparse.system.thermalState, ThermalState::nominal);

    // Types are strict: 0, 1, "true" and null are not taken for booleans, and null is not the same
    // as leaving the member out. A version must be text and may not have four parts.
    const std::pair<json, const char*> bad[] = {
        {json{{"osVersion", "twenty-six"}}, "system.osVersion"},
        {json{{"osVersion", "26.2.1.4"}}, "system.osVersion"},
        {json{{"osVersion", 26}}, "system.osVersion"},
        {json{{"thermalState", "hot"}}, "system.thermalState"},
        {json{{"cpuCountersStalled", "yes"}}, "system.cpuCountersStalled"},
        {json{{"asleep", "true"}}, "system.asleep"},
        {json{{"externalDisplayConnected", 1}}, "system.externalDisplayConnected"},
        {json{{"asleep", 1}}, "system.asleep"},
        {json{{"asleep", nullptr}}, "system.asleep"},
        {json{{"lidClosed", 0}}, "system.lidClosed"},
        {json{{"lidClosed", json::array({true})}}, "system.lidClosed"},
        {json("26.2"), "\"system\""},
    };
    for (const auto& [system, field] : bad) {
        SCOPED_TRACE(system.dump());
        auto broken = machineFile();
        // Replaces the whole member, not one field. Fields left out are allowed, so the one in the
        // row is the only reason for refusal.
        broken["system"] = system;
        try {
            SimulatedMachine::fromJson(broken, clock->now());
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
        }
    }
}

TEST_F(SimulatedSensorsTest, SystemProfilerPrintsTheBatteryAsAPropertyList) {
    SimulatedSystemInfo info(mac);
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{26, 2, 0}));
    const auto run = info.runSystemProfiler({"SPPowerDataType", "-xml"}, 5s);
    ASSERT_EQ(run.outcome, SystemProfilerRun::Outcome::exited);
    EXPECT_EQ(run.exitStatus, 0);
    const auto root = parsePropertyListXml(run.output);
    ASSERT_TRUE(root && root->array());
    // The output is an array of sections; the battery entries sit in the first section's "_items",
    // and the health values in a dictionary of their own inside the first entry.
    const auto& items = *arrayProperty(*root->array()->front().dictionary(), "_items");
    const auto& health =
        *dictionaryProperty(*items.front().dictionary(), "sppower_battery_health_info");
    // The capacity is text with a percent sign, whereas the cycle count below is an integer, so
    // each needs its own accessor.
    EXPECT_EQ(stringProperty(health, "sppower_battery_health_maximum_capacity"), "97%");
    EXPECT_EQ(integerProperty(health, "sppower_battery_cycle_count"), 87);

    EXPECT_EQ(info.runSystemProfiler({"SPUSBDataType", "-xml"}, 5s).output, "");
    // From here the canned result replaces the generated one, even for the arguments that printed
    // the battery above.
    info.overrideProfiler(SystemProfilerRun{SystemProfilerRun::Outcome::timedOut, 0, "", ""});
    EXPECT_EQ(info.runSystemProfiler({"SPPowerDataType", "-xml"}, 5s).outcome,
              SystemProfilerRun::Outcome::timedOut);
    // Counts the battery run, the USB run with its empty output and the overridden run that timed
    // out.
    EXPECT_EQ(info.profilerRuns(), 3);
}

TEST_F(SimulatedSensorsTest, ThermalSourcePostsStateChangesAndThePressureLevel) {
    auto source = SimulatedThermalSource::create(mac);
    int stateChanges = 0;
    int pressurePosts = 0;
    int otherPosts = 0;
    auto observation = source->observeThermalStateChanges([&] { ++stateChanges; });
    const auto token = source->registerNotification(ThermalSource::pressureLevelNotification,
                                                    [&] { ++pressurePosts; });
    const auto other = source->registerNotification("com.example.other", [&] { ++otherPosts; });
    ASSERT_TRUE(token && other);
    EXPECT_NE(*token, *other);
    EXPECT_EQ(source->notificationState(*token), 0u);

    mac->update([](SimulatedMachine& m) { m.system.thermalState = ThermalState::serious; });
    // The counts are compared only after the clock has moved; the update by itself is not relied
    // on to deliver the posts.
    clock->advance(1s);
    EXPECT_EQ(source->thermalState(), ThermalState::serious);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(pressurePosts, 1);
    EXPECT_EQ(otherPosts, 0);
    // The level is read through the token: 0 while nominal, 2 once the state is serious.
    EXPECT_EQ(source->notificationState(*token), 2u);

    source->cancelNotification(*token);
    // A cancelled token gives no value at all, which differs from the 0 of a nominal machine.
    EXPECT_EQ(source->notificationState(*token), std::nullopt);
    mac->update([](SimulatedMachine& m) { m.system.thermalState = ThermalState::critical; });
    clock->advance(1s);
    // The state observer is independent of the token, so it still hears the second change while
    // the cancelled registration stays at one post.
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(pressurePosts, 1) << "cancelled";

    source->setRegistrationsFail(true);
    EXPECT_EQ(source->registerNotification(ThermalSource::pressureLevelNotification, [] {}),
              std::nullopt);
}

// The record's fields land at the offsets the driver expects, integers little-endian.
TEST(SMCParamStructLayoutTest, FieldsSitAtTheDriversOffsets) {
    SMCParamStruct record{};
    record.key = *smcFourCharCode("PSTR");
    record.keyInfo.dataSize = 4;
    // Codes are four characters long, so the trailing space is part of the type. Stored low byte
    // first, it comes out at offset 32, with the 'f' last at 35.
    record.keyInfo.dataType = *smcFourCharCode("flt ");
    record.keyInfo.dataAttributes = 0xC0;
    // Two different bytes show both place and order: 0xEF at 38, then 0xBE at 39.
    record.padding = 0xBEEF;
    record.result = 0x84;
    record.data8 = SmcCommand::readKey;
    record.data32 = 0x01020304;
    record.bytes[0] = 0xAA;
    record.bytes[31] = 0xBB;
    unsigned char raw[sizeof record];
    std::memcpy(raw, &record, sizeof record);
    // Must hold before the checks below, which index up to byte 79.
    ASSERT_EQ(sizeof raw, 80u);
    EXPECT_EQ(raw[0], 'R') << "\"PSTR\" is 0x50535452, stored low byte first";
    EXPECT_EQ(raw[3], 'P');
    EXPECT_EQ(raw[28], 4);
    EXPECT_EQ(raw[32], ' ');
    EXPECT_EQ(raw[35], 'f');
    EXPECT_EQ(raw[36], 0xC0);
    EXPECT_EQ(raw[38], 0xEF);
    EXPECT_EQ(raw[39], 0xBE);
    EXPECT_EQ(raw[40], 0x84);
    EXPECT_EQ(raw[42], SmcCommand::readKey);
    EXPECT_EQ(raw[44], 0x04);
    // The 32 data bytes fill offsets 48 to 79, so checking the first and last of them pins both
    // ends of the block and the end of the record.
    EXPECT_EQ(raw[48], 0xAA);
    EXPECT_EQ(raw[79], 0xBB);
}

}  // namespace
}  // namespace pelmox
