#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Models/Power/ComponentPower.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/EnergyCounters.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Watts of the efficiency cores, performance cores, GPU, neural engine and DRAM from the energy
// counters of the system's "Energy Model" channel group. Loads the counter library once (the
// first of `libraryPaths` that opens), subscribes once, and per sample() takes two samples
// `interval` apart and turns the energy in between into watts per component.
//
// No lock of its own: one power monitor uses it from its serial poll queue. sample() blocks the
// calling thread for the interval plus the library calls. Never throws; failures are logged
// under "IOReport" and give no sample.
class IOReportPowerProvider {
  public:
    enum class ComponentKey { ecpu, pcpu, gpu, ane, dram };

    static constexpr std::array<const char*, 3> libraryPaths{
        "/usr/lib/libIOReport.dylib",
        "/System/Library/PrivateFrameworks/IOReport.framework/IOReport",
        "/System/Library/PrivateFrameworks/IOReport.framework/Versions/A/IOReport",
    };
    static constexpr double minimumWindow_s = 0.04;
    static constexpr double sleepBoundary_s = 30.0;  // a longer window spans a system sleep
    static constexpr double maximumChannelWatts = 100.0;
    static constexpr int failuresBeforeResubscribing = 3;
    static constexpr int stalledCountersFromMajorVersion = 27;

    // Blocks the calling thread for the given time (tests advance a virtual clock instead).
    using Sleeper = std::function<void(Duration)>;

    // Loads and subscribes; ends with isAvailable() true or false. `osMajorVersion` is the
    // running system's major version (see supportedMeasurement).
    IOReportPowerProvider(const EnergyCountersLoader& loader, std::shared_ptr<Clock> clock,
                          int osMajorVersion, Sleeper sleep = nullptr);

    bool isAvailable() const { return isAvailable_; }
    int consecutiveSampleFailures() const { return consecutiveSampleFailures_; }

    // One component sample over a window of `interval` seconds, or none.
    std::optional<ComponentPower> sample(double interval);

    // The first of "ECPU", "PCPU", "GPU", "ANE", "DRAM" that `name` contains decides.
    static std::optional<ComponentKey> componentForChannel(std::string_view name);

    // From `stalledCountersFromMajorVersion` on, a sample whose ecpu, pcpu and dram watts are
    // all exactly 0 comes back with cpuAndMemoryAvailable false; otherwise unchanged.
    static ComponentPower supportedMeasurement(const ComponentPower& sample, int osMajorVersion);

    struct ProcessChannelResult {
        enum class Kind { skip, unknownUnit, watts };
        Kind kind = Kind::skip;
        std::string name;
        std::string unit;  // the trimmed unit, for unknownUnit
        double watts = 0;  // for watts
    };
    // Classifies one channel of a delta over `interval` seconds.
    static ProcessChannelResult processChannel(const std::optional<std::string>& group,
                                               const std::optional<std::string>& name,
                                               std::int64_t raw, std::string_view unit,
                                               double interval);

  private:
    struct SubscriptionPair {
        std::optional<EnergySubscription> subscription;
        std::optional<EnergyChannelSet> channels;
    };

    static SubscriptionPair setupSubscriptionImpl(EnergyCounters* library, const Logger& log);
    void installSubscription(SubscriptionPair pair);
    void recreateSubscription();
    void recordFailure(std::string_view failure);
    bool canSample() const;

    Logger log_{"com.pelmox.app", "IOReport"};
    std::shared_ptr<Clock> clock_;
    int osMajorVersion_ = 0;
    Sleeper sleep_;
    std::shared_ptr<EnergyCounters> library_;  // the opened library, kept until destruction
    bool functionsResolved_ = false;
    std::optional<EnergySubscription> subscription_;
    std::optional<EnergyChannelSet> subscribedChannels_;
    bool isAvailable_ = false;
    int consecutiveSampleFailures_ = 0;
    std::set<std::string, std::less<>> loggedUnmappedChannels_;
    std::set<std::string, std::less<>> loggedUnknownUnits_;
};

}  // namespace pelmox
