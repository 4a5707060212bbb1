#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Platform/Hardware/EnergyCounters.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The simulated Mac's energy-counter library. Its "Energy Model" group holds counters that
// grow with the machine's load as the clock moves: "ECPU", "PCPU", "ANE", "DRAM" (mJ),
// "GPU Energy" (nJ), "ISP" (uJ, feeds no component), "DISP" (no unit label) and "SOC_AON"
// ("pJ", a unit the readers do not know); the "PMP" group holds "DRAM BW" ("MB"). While the
// machine's system.cpuCountersStalled is set, the ECPU, PCPU and DRAM counters stand still.
//
// Counters start at 0 when the library object is created and are brought up to the clock's
// monotonic present whenever a sample is taken, at the load the machine has then.
//
// Fault injection for tests: missing functions, a missing group, refused subscriptions, and
// failing samples or deltas. Thread-safe.
class SimulatedEnergyCounters final : public EnergyCounters {
  public:
    static constexpr const char* libraryPath = "/usr/lib/libIOReport.dylib";
    static constexpr const char* energyModelGroup = "Energy Model";
    static constexpr const char* pmpGroup = "PMP";

    // Opens a new simulated library at `libraryPath`; every other path holds nothing.
    static EnergyCountersLoader loader(std::shared_ptr<SimulatedMac> mac);

    explicit SimulatedEnergyCounters(std::shared_ptr<SimulatedMac> mac);

    bool hasFunction(std::string_view name) const override;
    std::optional<EnergyChannelSet> copyChannelsInGroup(std::string_view group) override;
    std::optional<EnergyChannelSet> mergeChannels(const EnergyChannelSet& first,
                                                  const EnergyChannelSet& second) override;
    Subscribed createSubscription(const EnergyChannelSet& channels) override;
    std::optional<EnergyChannelSet> createSamples(
        const EnergySubscription& subscription,
        const EnergyChannelSet& subscribedChannels) override;
    std::optional<EnergyChannelSet> createSamplesDelta(const EnergyChannelSet& earlier,
                                                       const EnergyChannelSet& later) override;

    // The watts the machine's load gives a channel now (0 for channels without a share).
    static double channelWatts(const SimulatedMachine& machine, std::string_view channelName);

    void removeFunction(const std::string& name);
    void removeGroup(const std::string& group);
    void setSubscriptionsFail(bool fail);
    // The next `count` calls of createSamples (or createSamplesDelta) answer nothing.
    void failNextSamples(int count);
    void failNextDeltas(int count);
    int subscriptionsCreated() const;

  private:
    struct Counter {
        double units = 0;  // energy so far, in the channel's unit
    };

    void accrueLocked();

    const std::shared_ptr<SimulatedMac> mac_;
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> removedFunctions_;
    std::set<std::string, std::less<>> removedGroups_;
    bool subscriptionsFail_ = false;
    int failingSamples_ = 0;
    int failingDeltas_ = 0;
    int subscriptions_ = 0;
    std::map<std::string, Counter, std::less<>> counters_;  // by channel name
    std::optional<MonotonicTime> accruedUntil_;
};

}  // namespace pelmox
