/*
 * Checks how energy counter readings become watts per component, and when a reading is refused.
 * The first tests feed tables to the static rules for channels, names and system versions, with no
 * provider at all. The fixture then runs real providers on simulated counters: the loader hands
 * over the counters, and the sleep function moves a virtual clock, so a 50 ms window passes
 * without waiting. A provider's state shows through its availability, its failure count, the
 * number of subscriptions the counters handed out and the captured log.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Services/Readers/IOReportPowerProvider.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Kind = IOReportPowerProvider::ProcessChannelResult::Kind;
using Key = IOReportPowerProvider::ComponentKey;

// Watts are energy in joules divided by the window in seconds: 5 mJ over 0.05 s is 0.1 W, and
// 3'000'000'000 nJ over 2 s is 1.5 W. A result above 100 W is reported as 0 but still as watts:
// 7500 mJ over 0.05 s would be 150 W, while 5000 mJ gives exactly 100 W and is kept.
TEST(IOReportChannelTest, ProcessChannelClassifiesEachChannel) {
    struct Row {
        const char* label;
        std::optional<std::string> group;
        std::optional<std::string> name;
        std::int64_t raw;
        std::string unit;
        double interval;
        Kind kind;
        double watts;
        std::string reportedUnit;
    };
    const std::optional<std::string> em = "Energy Model";
    // The group must match exactly, and a missing name, an empty name or a raw value of zero or
    // less skips the channel. The unit is judged before the window, so a bad unit is reported even
    // when the interval is negative.
    const Row rows[] = {
        {"padded mJ", em, "GPU Energy", 5, "  mJ\t", 0.05, Kind::watts, 0.1, ""},
        {"uJ", em, "ECPU", 2'000'000, "uJ", 1.0, Kind::watts, 2.0, ""},
        {"micro sign", em, "ECPU", 2'000'000, "\u00B5J", 1.0, Kind::watts, 2.0, ""},
        {"nJ", em, "DRAM0", 3'000'000'000, "nJ", 2.0, Kind::watts, 1.5, ""},
        {"150 W counts as 0", em, "PCPU", 7500, "mJ", 0.05, Kind::watts, 0.0, ""},
        {"exactly 100 W kept", em, "PCPU", 5000, "mJ", 0.05, Kind::watts, 100.0, ""},
        {"other group", std::string("PMP"), "DRAM BW", 5, "mJ", 0.05, Kind::skip, 0, ""},
        {"no group", std::nullopt, "GPU", 5, "mJ", 0.05, Kind::skip, 0, ""},
        {"group differs by case", std::string("energy model"), "GPU", 5, "mJ", 0.05, Kind::skip, 0,
         ""},
        {"no name", em, std::nullopt, 5, "mJ", 0.05, Kind::skip, 0, ""},
        {"empty name", em, "", 5, "mJ", 0.05, Kind::skip, 0, ""},
        {"zero value", em, "GPU", 0, "mJ", 0.05, Kind::skip, 0, ""},
        {"negative value", em, "GPU", -4, "mJ", 0.05, Kind::skip, 0, ""},
        {"kilojoules", em, "GPU", 5, " kJ ", 0.05, Kind::unknownUnit, 0, "kJ"},
        {"no unit", em, "DISP", 5, "", 0.05, Kind::unknownUnit, 0, ""},
        {"unit case matters", em, "GPU", 5, "MJ", 0.05, Kind::unknownUnit, 0, "MJ"},
        {"line breaks are not trimmed", em, "GPU", 5, "mJ\n", 0.05, Kind::unknownUnit, 0, "mJ\n"},
        {"zero window", em, "GPU", 5, "mJ", 0.0, Kind::skip, 0, ""},
        {"unknown unit wins over a bad window", em, "GPU", 5, "pJ", -1.0, Kind::unknownUnit, 0,
         "pJ"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto result = IOReportPowerProvider::processChannel(row.group, row.name, row.raw,
                                                                  row.unit, row.interval);
        EXPECT_EQ(result.kind, row.kind);
        // Skip rows may have no name at all, so this must come before the row's name is
        // dereferenced below. For them the kind is the whole result.
        if (row.kind == Kind::skip) continue;
        EXPECT_EQ(result.name, *row.name);
        if (row.kind == Kind::watts) {
            EXPECT_NEAR(result.watts, row.watts, 1e-9);
        } else {
            // The unit comes back without its surrounding spaces and tabs, so " kJ " is reported
            // as "kJ", while a line break stays part of it and makes even "mJ" unknown.
            EXPECT_EQ(result.unit, row.reportedUnit);
        }
    }
}

// A fragment may stand anywhere in the name, as in "EACC_ECPU0", and its case counts. A name that
// holds two fragments goes to a single component, so "GPU DRAM" adds to the GPU and not to memory
// as well. A name without a known fragment gives no key.
TEST(IOReportChannelTest, ChannelNamesMapByTheFirstMatchingFragment) {
    const std::pair<const char*, std::optional<Key>> rows[] = {
        {"ECPU", Key::ecpu},      {"EACC_ECPU0", Key::ecpu}, {"PCPU1", Key::pcpu},
        {"PCPU DRAM", Key::pcpu}, {"ECPU PCPU", Key::ecpu},  {"GPU Energy", Key::gpu},
        {"ANE0", Key::ane},       {"DRAM", Key::dram},       {"GPU DRAM", Key::gpu},
        {"ISP", std::nullopt},    {"ecpu", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& [name, key] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IOReportPowerProvider::componentForChannel(name), key);
    }
}

// The flag goes false when the version is 27 or later and the CPU and memory figures are all zero.
// One moving counter, here 0.1 W on the P cores, is enough to keep it true, and the GPU figure has
// no say: a sample of 2.5 W GPU alone still counts as stalled.
TEST(IOReportChannelTest, StalledCpuAndMemoryCountersAreFlaggedFromVersion27) {
    ComponentPower stalled;
    stalled.gpuWatts = 2.5;
    ComponentPower moving = stalled;
    moving.pcpuWatts = 0.1;
    const struct {
        const char* label;
        ComponentPower sample;
        int version;
        bool available;
    } rows[] = {
        {"stalled on 27", stalled, 27, false},
        {"stalled on 28", stalled, 28, false},
        {"stalled on 26", stalled, 26, true},
        {"moving on 27", moving, 27, true},
        {"all zero on 27", ComponentPower::zero, 27, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto result = IOReportPowerProvider::supportedMeasurement(row.sample, row.version);
        EXPECT_EQ(result.cpuAndMemoryAvailable, row.available);
        // Clearing the flag must leave the GPU reading as it was, since that counter may still be
        // good.
        EXPECT_EQ(result.gpuWatts, row.sample.gpuWatts);
    }
}

// The provider on the simulated Mac's counters; sleeping advances the virtual clock.
class IOReportPowerProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mac = SimulatedMac::open(dir / "sim", clock);
        counters = std::make_shared<SimulatedEnergyCounters>(mac);
    }

    // A null result tells the provider that the library did not open at that path. The lambda
    // reads the counters member when it is called, so a test can replace the member before it
    // makes the next provider. It holds the fixture's pointer and must not outlive it.
    EnergyCountersLoader loaderAt(std::string path) {
        return [this, path](const std::string& candidate) -> std::shared_ptr<EnergyCounters> {
            return candidate == path ? counters : nullptr;
        };
    }

    // The sleep function advances the same clock the provider measures with, so the measured
    // window equals the requested one. The default version 26 lies below the stall check, which
    // keeps the CPU and memory flag set.
    std::unique_ptr<IOReportPowerProvider> makeProvider(int osMajorVersion = 26) {
        return std::make_unique<IOReportPowerProvider>(
            loaderAt(SimulatedEnergyCounters::libraryPath), clock, osMajorVersion,
            [this](Duration d) { clock->advance(d); });
    }

    void setLoad(double watts) {
        mac->update([watts](SimulatedMachine& m) { m.loadWatts = watts; });
    }

    test::TempDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedEnergyCounters> counters;
    // Lives as long as the fixture, so it also catches what a provider logs while it is
    // constructed. Counts add up over all providers made in one test.
    LogCapture logs;
};

// With no library there is nothing to measure, so a sample must return before it sleeps; the sleep
// function fails the test if it is reached. Such a call is not a sampling failure either, and the
// count stays 0.
TEST_F(IOReportPowerProviderTest, NoLoadableLibraryLeavesItUnavailable) {
    IOReportPowerProvider provider(
        [](const std::string&) { return nullptr; }, clock, 26,
        [](Duration) { FAIL() << "an unavailable provider must not sleep"; });
    EXPECT_FALSE(provider.isAvailable());
    EXPECT_EQ(provider.sample(0.05), std::nullopt);
    EXPECT_EQ(provider.consecutiveSampleFailures(), 0);
    // One error covers the whole list of paths, not one for each path tried.
    EXPECT_EQ(logs.count(LogLevel::error, "init: dlopen failed on all candidate paths"), 1u);
}

TEST_F(IOReportPowerProviderTest, LaterCandidatePathIsUsedWhenTheFirstDoesNotOpen) {
    // The loader refuses every path but this one, so the provider has to go past the first entry
    // to become available.
    const std::string second = IOReportPowerProvider::libraryPaths[1];
    IOReportPowerProvider provider(loaderAt(second), clock, 26,
                                   [this](Duration d) { clock->advance(d); });
    EXPECT_TRUE(provider.isAvailable());
    EXPECT_EQ(logs.count(LogLevel::debug, "init: dlopen ok @ " + second), 1u);
    EXPECT_TRUE(provider.sample(0.05));
}

TEST_F(IOReportPowerProviderTest, MissingFunctionOrGroupLeavesItUnavailable) {
    {
        counters->removeFunction("IOReportCreateSamplesDelta");
        auto provider = makeProvider();
        EXPECT_FALSE(provider->isAvailable());
        EXPECT_EQ(provider->sample(0.05), std::nullopt);
        EXPECT_EQ(
            logs.count(LogLevel::error, "init: dlsym failed for one or more required functions"),
            1u);
        // The functions are checked before anything is subscribed, so a missing one leaves no
        // subscription behind.
        EXPECT_EQ(counters->subscriptionsCreated(), 0);
    }
    // The earlier counters have lost a function and would stop the provider at that step again;
    // fresh ones let it get as far as the missing group.
    counters = std::make_shared<SimulatedEnergyCounters>(mac);
    counters->removeGroup("Energy Model");
    auto provider = makeProvider();
    EXPECT_FALSE(provider->isAvailable());
    EXPECT_EQ(logs.count(LogLevel::error,
                         "setup: IOReportCopyChannelsInGroup(\"Energy Model\") returned nil"),
              1u);
}

TEST_F(IOReportPowerProviderTest, WattsFollowTheSimulatedLoad) {
    auto provider = makeProvider();
    ASSERT_TRUE(provider->isAvailable());
    // Reads the simulated machine at the moment of the call, so after a change of load the same
    // lambda gives the new figures.
    auto expected = [this](const char* channel) {
        return SimulatedEnergyCounters::channelWatts(mac->current()->machine, channel);
    };
    const auto first = provider->sample(0.05);
    ASSERT_TRUE(first);
    // Counters are whole millijoules, so 50 ms windows carry up to 20 mW of rounding.
    EXPECT_NEAR(first->ecpuWatts, expected("ECPU"), 0.021);
    EXPECT_NEAR(first->pcpuWatts, expected("PCPU"), 0.021);
    // Held to 1 mW, far tighter than the 20 mW that one millijoule makes over this window.
    EXPECT_NEAR(first->gpuWatts, expected("GPU Energy"), 0.001);
    EXPECT_NEAR(first->aneWatts, expected("ANE"), 0.021);
    EXPECT_NEAR(first->dramWatts, expected("DRAM"), 0.021);
    EXPECT_TRUE(first->cpuAndMemoryAvailable);
    // Guards the comparisons above against passing on a machine whose channels are all close to
    // zero.
    EXPECT_GT(first->pcpuWatts, 1.0);

    setLoad(56);
    const auto busier = provider->sample(0.05);
    ASSERT_TRUE(busier);
    // The factor of 4 depends on the load the simulated Mac starts with, so another starting load
    // would need another number here. Rounding in the first total is multiplied by 4 as well, so
    // the tolerance has to be wider than for one channel.
    EXPECT_NEAR(busier->totalWatts(), 4 * first->totalWatts(), 0.2);
    EXPECT_NEAR(busier->gpuWatts, expected("GPU Energy"), 0.001);
}

TEST_F(IOReportPowerProviderTest, UnmappedChannelsAndUnknownUnitsAreLoggedOncePerProvider) {
    auto provider = makeProvider();
    ASSERT_TRUE(provider->sample(0.05));
    // The second sample meets the same odd channels again; the counts of 1 below show that it adds
    // no further line.
    ASSERT_TRUE(provider->sample(0.05));
    EXPECT_EQ(logs.count(LogLevel::notice, "unmapped IOReport channel 'ISP' ("), 1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "unknown unit 'pJ' on channel 'SOC_AON'"), 1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "unknown unit '' on channel 'DISP'"), 1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "DRAM BW"), 0u)
        << "channels of other groups are skipped silently";

    // A new provider has its own memory of what it reported.
    auto another = makeProvider();
    ASSERT_TRUE(another->sample(0.05));
    EXPECT_EQ(logs.count(LogLevel::notice, "unmapped IOReport channel 'ISP' ("), 2u);
}

// A failed reading and a failed delta feed the same count. The third failure in a row rebuilds the
// subscription within that same call, which still returns nothing, and sets the count back to 0.
TEST_F(IOReportPowerProviderTest, ThreeFailuresInARowRebuildTheSubscriptionOnce) {
    auto provider = makeProvider();
    // Construction makes the first subscription, so a count of 2 further down means exactly one
    // rebuild.
    ASSERT_EQ(counters->subscriptionsCreated(), 1);

    counters->failNextSamples(1);
    EXPECT_EQ(provider->sample(0.05), std::nullopt);
    EXPECT_EQ(provider->consecutiveSampleFailures(), 1);
    EXPECT_EQ(
        logs.count(LogLevel::error,
                   "sample: IOReportCreateSamples (first) returned nil (consecutive failures: 1)"),
        1u);

    counters->failNextDeltas(1);
    EXPECT_EQ(provider->sample(0.05), std::nullopt);
    EXPECT_EQ(provider->consecutiveSampleFailures(), 2);
    EXPECT_EQ(
        logs.count(LogLevel::error,
                   "sample: IOReportCreateSamplesDelta returned nil (consecutive failures: 2)"),
        1u);
    EXPECT_EQ(counters->subscriptionsCreated(), 1);

    counters->failNextSamples(1);
    EXPECT_EQ(provider->sample(0.05), std::nullopt);
    EXPECT_EQ(counters->subscriptionsCreated(), 2);
    EXPECT_EQ(provider->consecutiveSampleFailures(), 0);
    EXPECT_EQ(logs.count(LogLevel::notice,
                         "sample: 3 consecutive failures \u2014 recreating subscription"),
              1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "recreateSubscription: isAvailable=true"), 1u);
    EXPECT_TRUE(provider->isAvailable());
    EXPECT_TRUE(provider->sample(0.05));
}

TEST_F(IOReportPowerProviderTest, SuccessResetsTheFailureCount) {
    auto provider = makeProvider();
    // A call gives up at its first failed reading, so two planned failures use up two calls, and
    // the third call succeeds.
    counters->failNextSamples(2);
    EXPECT_FALSE(provider->sample(0.05));
    EXPECT_FALSE(provider->sample(0.05));
    EXPECT_TRUE(provider->sample(0.05));
    EXPECT_EQ(provider->consecutiveSampleFailures(), 0);
    counters->failNextSamples(2);
    EXPECT_FALSE(provider->sample(0.05));
    EXPECT_FALSE(provider->sample(0.05));
    EXPECT_EQ(counters->subscriptionsCreated(), 1) << "two, a success, two: never three in a row";
}

TEST_F(IOReportPowerProviderTest, RebuildThatFailsDisablesTheProviderForGood) {
    auto provider = makeProvider();
    // Set after the provider exists, because its construction needs a working subscription. The
    // three failures that follow lead to the rebuild, which is then refused.
    counters->setSubscriptionsFail(true);
    counters->failNextSamples(3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(provider->sample(0.05));
    EXPECT_FALSE(provider->isAvailable());
    EXPECT_EQ(logs.count(LogLevel::notice, "recreateSubscription: isAvailable=false"), 1u);

    // Subscriptions would work again from here, yet the provider does not try: an unavailable one
    // returns at once.
    counters->setSubscriptionsFail(false);
    EXPECT_FALSE(provider->sample(0.05));
    EXPECT_FALSE(provider->isAvailable());
    EXPECT_EQ(provider->consecutiveSampleFailures(), 0) << "an unavailable provider counts nothing";
}

// The window is measured on the clock and not taken from the requested 0.05 s, so a clock that
// moves 35 s during the sleep exposes it.
TEST_F(IOReportPowerProviderTest, WindowAcrossASleepGivesNothingAndResetsTheFailureCount) {
    bool asleep = false;
    IOReportPowerProvider provider(loaderAt(SimulatedEnergyCounters::libraryPath), clock, 26,
                                   [&](Duration d) { clock->advance(asleep ? Duration(35s) : d); });
    // Two failures bring the count one short of a rebuild. If the long window counted as a third,
    // a second subscription would appear; instead the count drops to 0 and the subscription stays.
    counters->failNextSamples(2);
    EXPECT_FALSE(provider.sample(0.05));
    EXPECT_FALSE(provider.sample(0.05));
    ASSERT_EQ(provider.consecutiveSampleFailures(), 2);

    asleep = true;
    EXPECT_EQ(provider.sample(0.05), std::nullopt);
    EXPECT_EQ(provider.consecutiveSampleFailures(), 0);
    EXPECT_EQ(logs.count(LogLevel::notice,
                         "sample: skipping sleep-boundary sample (interval=35.000000s)"),
              1u);
    EXPECT_EQ(counters->subscriptionsCreated(), 1);
}

TEST_F(IOReportPowerProviderTest, StalledCountersOnANewerSystemClearTheCpuAndMemoryFlag) {
    // Stops the CPU and memory counters while the GPU goes on, so the sample itself succeeds and
    // the flag alone tells that the zeros are no measurement.
    mac->update([](SimulatedMachine& m) { m.system.cpuCountersStalled = true; });
    auto newer = makeProvider(27);
    const auto stalled = newer->sample(0.05);
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->ecpuWatts, 0);
    EXPECT_EQ(stalled->pcpuWatts, 0);
    EXPECT_EQ(stalled->dramWatts, 0);
    EXPECT_GT(stalled->gpuWatts, 0);
    EXPECT_FALSE(stalled->cpuAndMemoryAvailable);

    // The same stalled counters on version 26 leave the flag set, so the version decides and not
    // the reading alone.
    auto older = makeProvider(26);
    const auto sameCounters = older->sample(0.05);
    ASSERT_TRUE(sameCounters);
    EXPECT_TRUE(sameCounters->cpuAndMemoryAvailable);
}

}  // namespace
}  // namespace pelmox
