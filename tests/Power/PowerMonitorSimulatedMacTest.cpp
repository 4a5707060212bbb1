/*
 * Runs the power monitor with the application's own readers against one simulated Mac, and checks
 * the states it delivers and the rows it writes to the database. The fixture builds the readers
 * first, then makeMacMonitor packs them into an environment, creates the monitor and collects each
 * delivery in the fixture's states and histories. The tests then move the shared clock or poll by
 * hand, change the simulated machine between polls and compare what arrives. Two thin wrappers
 * help: one counts energy-counter samples on their way through, the other can make the primary
 * provider fail on demand.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedMoment.h"
#include "Platform/Simulated/SimulatedPowerRails.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedThermalSource.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "Power/PowerMonitorFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// The energy-counter library of the simulated Mac, counting the samples taken.
class CountingEnergyCounters final : public EnergyCounters {
  public:
    explicit CountingEnergyCounters(std::shared_ptr<EnergyCounters> inner)
        : inner_(std::move(inner)) {}

    bool hasFunction(std::string_view name) const override { return inner_->hasFunction(name); }
    std::optional<EnergyChannelSet> copyChannelsInGroup(std::string_view group) override {
        return inner_->copyChannelsInGroup(group);
    }
    std::optional<EnergyChannelSet> mergeChannels(const EnergyChannelSet& a,
                                                  const EnergyChannelSet& b) override {
        return inner_->mergeChannels(a, b);
    }
    Subscribed createSubscription(const EnergyChannelSet& channels) override {
        return inner_->createSubscription(channels);
    }
    // The count goes up before the call is forwarded, so a sample that comes back empty is counted
    // as well. One component sample reads the counters twice, which is why the cadence test halves
    // the difference between two counts.
    std::optional<EnergyChannelSet> createSamples(const EnergySubscription& subscription,
                                                  const EnergyChannelSet& channels) override {
        ++samples;
        return inner_->createSamples(subscription, channels);
    }
    std::optional<EnergyChannelSet> createSamplesDelta(const EnergyChannelSet& earlier,
                                                       const EnergyChannelSet& later) override {
        return inner_->createSamplesDelta(earlier, later);
    }

    // Atomic because the monitor samples on its poll queue while the test thread reads the number.
    std::atomic<int> samples{0};

  private:
    std::shared_ptr<EnergyCounters> inner_;
};

// A provider that can be made to fail, in front of the registry provider.
class FailingProvider final : public PowerDataProvider {
  public:
    explicit FailingProvider(std::shared_ptr<PowerDataProvider> inner) : inner_(std::move(inner)) {}
    // While the flag is set the inner provider is not asked at all. An empty result is how a
    // provider reports failure, so the monitor sees the same thing as when a real reading fails.
    std::optional<PowerSnapshot> fetchSnapshot() override {
        if (failing) return std::nullopt;
        return inner_->fetchSnapshot();
    }
    std::atomic<bool> failing{false};

  private:
    std::shared_ptr<PowerDataProvider> inner_;
};

// The monitor with the application's own readers on the simulated Mac.
class PowerMonitorSimulatedMacTest : public PowerMonitorFixture {
  protected:
    // The base fixture goes first, since the readers below take the machine, registry and clock
    // from it. Within this method the order matters too: the registry provider is handed the
    // sources and the connection types, so both must exist before it.
    void SetUp() override {
        PowerMonitorFixture::SetUp();
        sources = std::make_shared<SimulatedPowerSources>(mac);
        connectionTypes = std::make_shared<ConnectionTypeService>(registry, clock);
        registryProvider =
            std::make_shared<IOKitPowerProvider>(registry, sources, connectionTypes, clock);
        smc = std::make_shared<SimulatedSmcConnection>(mac->directory());
        // The rails are attached before a monitor is built, so that its first tick can already
        // read the system total through this connection.
        SimulatedPowerRails::attach(*smc, mac);
    }

    // `withSampler` false leaves the monitor without an energy sampler; `sampleSleep` is the
    // sampler's wait (none: the test thread owns the clock).
    void makeMacMonitor(std::shared_ptr<PowerDataProvider> primary, bool withSampler = true,
                        std::function<void(Duration)> sampleSleep = nullptr,
                        std::function<std::shared_ptr<void>()> holdReading = nullptr) {
        // The scripted fallback of the base fixture is emptied because this monitor gets the
        // power-source provider below as its fallback instead.
        fallback->set(std::nullopt);
        auto fallbackProvider = std::make_shared<IOPSFallbackProvider>(sources, clock);
        PowerMonitor::Environment environment;
        environment.clock = clock;
        environment.mainQueue = mainQueue;
        environment.notifications = &notifications;
        environment.powerSources = sources;
        environment.connectionTypes = connectionTypes;
        // Without the sampler only these three settings stay at their defaults. The SMC, thermal
        // source and registry are still supplied, so component power is the one thing such a
        // monitor lacks.
        if (withSampler) {
            const auto loader = SimulatedEnergyCounters::loader(mac);
            // Loading the library also stores the counting wrapper in the fixture, which is how a
            // test reaches the counts. A loader that finds nothing is passed on as null and leaves
            // `counters` as it was, so a test should assert it before use. The lambda captures the
            // fixture and must not be called after it is gone.
            environment.energyCounters =
                [this, loader](const std::string& path) -> std::shared_ptr<EnergyCounters> {
                auto library = loader(path);
                if (!library) return nullptr;
                counters = std::make_shared<CountingEnergyCounters>(library);
                return counters;
            };
            environment.osMajorVersion = 26;
            // A missing wait is replaced by one that returns at once. A real wait on the simulated
            // clock would block the poll queue until the test thread moved the time.
            environment.sampleSleep = sampleSleep ? std::move(sampleSleep) : [](Duration) {};
        }
        environment.smc = smc;
        environment.thermalSource = SimulatedThermalSource::create(mac);
        environment.registry = registry;
        environment.holdReading = std::move(holdReading);
        monitor = PowerMonitor::create(std::move(primary), fallbackProvider, database,
                                       std::move(environment));
        // Both vectors grow together, so a state and its history share an index.
        monitor->setOnStateUpdate(
            [this](const PowerState& state, const PowerMonitor::HistorySnapshot& history) {
                states.push_back(state);
                histories.push_back(history);
            });
    }

    // A running total that is never reset. Tests compare two readings of it to learn whether a
    // tick touched the SMC.
    std::size_t smcCalls() const { return smc->calls().size(); }

    std::shared_ptr<SimulatedPowerSources> sources;
    std::shared_ptr<ConnectionTypeService> connectionTypes;
    std::shared_ptr<IOKitPowerProvider> registryProvider;
    std::shared_ptr<SimulatedSmcConnection> smc;
    std::shared_ptr<CountingEnergyCounters> counters;
};

TEST_F(PowerMonitorSimulatedMacTest, FollowsTheMacFromChargingToBatteryAndRecordsIt) {
    makeMacMonitor(registryProvider);
    monitor->start();
    // Advancing by zero runs the tick that is due as soon as the timer starts. The next 120 s add
    // four more at the 30 s interval.
    advance(0s);
    advance(120s);

    ASSERT_FALSE(states.empty());
    const PowerState charging = states.back();
    EXPECT_EQ(charging.phase, PowerPhase::charging);
    EXPECT_TRUE(charging.externalConnected);
    EXPECT_TRUE(charging.componentPower.has_value());
    ASSERT_TRUE(charging.systemPowerRails.has_value());
    EXPECT_TRUE(charging.systemPowerRails->systemTotalWatts.has_value());
    EXPECT_EQ(charging.thermalState, ThermalState::nominal);
    EXPECT_EQ(count("power_samples"), 5) << "at 0, 30, 60, 90 and 120 s";
    // Five readings leave a single capacity row, so this table does not grow with each tick as the
    // samples do.
    EXPECT_EQ(count("capacity_log"), 1);
    EXPECT_EQ(count("battery_epoch"), 1) << "the serial confirmed by the second reading";
    EXPECT_EQ(count("sessions"), 0) << "the charging session is still open";
    const auto measured =
        query("SELECT COUNT(*) AS n FROM power_samples WHERE system_power_quality = 'measured'");
    EXPECT_EQ(measured.front().at("n"), "5") << "the SMC's system total";

    monitor->stop();
    // Counted after the stop, so the one extra state below can only come from the announced
    // change.
    const auto delivered = states.size();
    mac->update([](SimulatedMachine& m) { m.adapter.connected = false; });  // announces the change
    // The poll must finish first, because it is what queues the delivery that pumping the main
    // queue then runs.
    drainPollQueue();
    pumpMain();
    ASSERT_EQ(states.size(), delivered + 1) << "a power-source change polls while stopped";
    const PowerState& unplugged = states.back();
    EXPECT_EQ(unplugged.phase, PowerPhase::draining);
    // Millivolts times milliamperes give microwatts, hence the division: 12000 mV at -1000 mA is
    // -12 W. Converting to double before multiplying keeps the product out of integer range
    // limits.
    const double raw = static_cast<double>(unplugged.voltage_mV) *
                       static_cast<double>(unplugged.instantAmperage_mA) / 1e6;
    EXPECT_DOUBLE_EQ(unplugged.smoothedWattage, raw) << "smoothing restarted with the charger gone";

    const auto sessions = query("SELECT mode, start_time, end_time FROM sessions");
    // The row appears only now: leaving the charging phase closed the session that was still open
    // while the count above was zero.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].at("mode"), "charging");
}

// A person types an absurd cycle progress while the monitor runs: the edit is refused with the
// key and its range, every tick still delivers, and the file stays as the person wrote it.
TEST_F(PowerMonitorSimulatedMacTest, AbsurdEditOfARunningMacIsRefusedAndTheTicksGoOn) {
    LogCapture logs;
    makeMacMonitor(registryProvider);
    monitor->start();
    advance(0s);
    // Just one value of the machine's own file is changed, so the refusal can only be due to that
    // key.
    auto document = nlohmann::json::parse(*readWholeFile(mac->machineFile()));
    document["battery"]["cycleProgress_mAh"] = 1e300;
    // Here an empty result means the write succeeded; a value would be the error.
    ASSERT_EQ(writeFileAtomically(mac->machineFile(), document.dump(2), 0600), std::nullopt);
    const auto delivered = states.size();
    advance(90s);
    EXPECT_GE(states.size(), delivered + 3) << "the ticks at 30, 60 and 90 s";
    // Logged once although three ticks ran over the same bad file, so a lasting mistake does not
    // fill the log.
    EXPECT_EQ(logs.count(LogLevel::error, "\"battery.cycleProgress_mAh\" must be at least 0"), 1u);
    EXPECT_EQ(states.back().cycleCount, 87) << "the last good machine";
    // Parsed documents are compared rather than text, so the check is about values and not about
    // layout.
    EXPECT_EQ(nlohmann::json::parse(*readWholeFile(mac->machineFile())), document)
        << "never written over";
}

// Each tick holds one reading of the Mac for all its readers and lets go of it when it ends, so
// the next tick sees the battery move on.
TEST_F(PowerMonitorSimulatedMacTest, EachTickHoldsOneReadingOfTheMac) {
    int holds = 0;
    // A weak pointer watches the hold without prolonging it. If it has expired at the end, the
    // monitor gave up its own share after the tick.
    std::weak_ptr<void> lastHold;
    makeMacMonitor(registryProvider, true, nullptr, [&]() -> std::shared_ptr<void> {
        ++holds;
        auto held = SimulatedMoment::hold();
        lastHold = held;
        return held;
    });
    tick();
    clock->advance(10min);  // the percentage moves on, which polls too
    tick();
    ASSERT_GE(states.size(), 2u);
    // Compared with the number of states instead of a fixed number, because moving the clock can
    // cause a poll besides the two explicit ticks.
    EXPECT_EQ(holds, static_cast<int>(states.size()));
    EXPECT_TRUE(lastHold.expired());
    EXPECT_GT(states.back().currentCapacity_mAh, states.front().currentCapacity_mAh);
}

// The charging Mac's power figures balance: what comes in is the 14 W load plus the charge.
TEST_F(PowerMonitorSimulatedMacTest, SystemConsumptionOfAChargingMacIsItsLoad) {
    makeMacMonitor(registryProvider);
    tick();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].phase, PowerPhase::charging);
    ASSERT_TRUE(states[0].systemConsumption_W());
    EXPECT_NEAR(*states[0].systemConsumption_W(), 14, 0.01);
}

// Seeding takes time (here the first component sample's 50 ms); the timer starts over once it is
// done, so the ticks keep whole intervals from the first one.
TEST_F(PowerMonitorSimulatedMacTest, TimeSpentSeedingDoesNotShortenTheSecondInterval) {
    // Only the first wait moves the clock; exchange clears the flag, so later samples return at
    // once. The flag sits behind a shared pointer because an atomic cannot be copied, while a
    // std::function needs a callable that can.
    auto seeding = std::make_shared<std::atomic<bool>>(true);
    makeMacMonitor(registryProvider, true, [this, seeding](Duration wait) {
        if (seeding->exchange(false)) clock->advance(wait);  // the poll queue holds the clock here
    });
    monitor->start();
    advance(0s);
    advance(70s);
    const auto rows = query("SELECT observed_duration_s FROM power_samples ORDER BY timestamp");
    // Had the timer kept counting from 0 s, the second tick would have come at 30 s, only 29.95 s
    // after the first reading at 0.05 s.
    ASSERT_EQ(rows.size(), 3u) << "at 0.05, 30.05 and 60.05 s";
    EXPECT_EQ(rows[1].at("observed_duration_s"), "30.0");
    EXPECT_EQ(rows[2].at("observed_duration_s"), "30.0");
}

TEST_F(PowerMonitorSimulatedMacTest, ThermalStateComesFromTheThermalMonitor) {
    makeMacMonitor(registryProvider);
    tick();
    // The change happens between two ticks of the same monitor, so the second state must come from
    // a new thermal reading and not from the one kept since the first.
    mac->update([](SimulatedMachine& m) { m.system.thermalState = ThermalState::serious; });
    advance(2s);
    tick();
    EXPECT_EQ(states.back().thermalState, ThermalState::serious);
}

TEST_F(PowerMonitorSimulatedMacTest, SamplerAndRailsFollowTheComponentCadence) {
    struct Case {
        bool cardVisible;
        int samples;  // over 60 s of 1-s ticks, the first at 0 s
    };
    // With the card visible, 13 samples mean one every 5 s, as 60 / 5 + 1 = 13. With it hidden, 4
    // fit one every 20 s: at 0, 20, 40 and 60 s.
    for (const Case c : {Case{false, 4}, Case{true, 13}}) {
        SCOPED_TRACE(c.cardVisible);
        freshDatabase();
        makeMacMonitor(registryProvider);
        ASSERT_TRUE(counters);
        // A baseline is taken because creating the monitor may already have sampled the counters.
        const int samplesBefore = counters->samples.load();
        monitor->setComponentCardVisible(c.cardVisible);
        // Changing the interval starts the timer by itself, so no call to start is needed here.
        monitor->setPollingInterval(1);
        int railSamples = 0;
        auto callsBefore = smcCalls();
        advance(0s);
        // Second 0 only looks at the tick already run by the zero advance above. Going one second
        // at a time separates the ticks, so several SMC calls within one tick count as one rail
        // sample.
        for (int second = 0; second <= 60; ++second) {
            if (second > 0) advance(1s);
            if (smcCalls() > callsBefore) ++railSamples;
            callsBefore = smcCalls();
        }
        EXPECT_EQ((counters->samples.load() - samplesBefore) / 2, c.samples)
            << "two counter reads per sample";
        EXPECT_EQ(railSamples, c.samples);
        monitor->stop();
    }
}

TEST_F(PowerMonitorSimulatedMacTest, WithoutASamplerNoComponentPowerIsEverFresh) {
    makeMacMonitor(registryProvider, false);
    monitor->setPopoverOpen(true);
    monitor->start();
    advance(0s);
    advance(60s, 10s);
    ASSERT_FALSE(states.empty());
    for (const auto& state : states) EXPECT_FALSE(state.componentPower);
    EXPECT_TRUE(histories.back().componentData.empty());
    // DISTINCT folds equal rows together, so a single result row proves that every stored sample
    // has the same quality and reason.
    const auto rows =
        query("SELECT DISTINCT component_quality, component_rejection_reason FROM power_samples");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("component_quality"), "unavailable");
    EXPECT_EQ(rows[0].at("component_rejection_reason"), "component sample not fresh");
}

TEST_F(PowerMonitorSimulatedMacTest, PowerSourcesStandInWhileTheRegistryFails) {
    auto failing = std::make_shared<FailingProvider>(registryProvider);
    makeMacMonitor(failing);
    tick();
    failing->failing = true;
    // The first two failures deliver nothing and the third brings in the power sources, which
    // gives two states for four ticks.
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(states.size(), 2u)
        << "the first reading, then the power sources' on the third failure";
    const PowerState& fromSources = states.back();
    EXPECT_EQ(fromSources.maxCapacity_mAh, 0) << "the power sources know no capacities";
    ASSERT_TRUE(fromSources.iopsPercent.has_value());
    // With no capacities to divide, the percentage has to be the one the power sources report.
    EXPECT_DOUBLE_EQ(fromSources.batteryPercentage, static_cast<double>(*fromSources.iopsPercent));
    failing->failing = false;
    // One good reading is enough to leave the fallback; there is no waiting period.
    tick();
    EXPECT_GT(states.back().maxCapacity_mAh, 0) << "the registry is asked first again";
}

}  // namespace
}  // namespace pelmox::test
