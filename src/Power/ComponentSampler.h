#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Models/Power/ComponentPower.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/EnergyCounters.h"
#include "Power/ComponentReading.h"

namespace pelmox {

class IOReportPowerProvider;
class PowerDataProvider;
class SMCPowerRailReader;
class SmcConnection;

// The power monitor's slower readings: per-component power from the IOReport energy sampler
// and the power rails from the SMC, each taken at most once per component interval (5 s while
// the component card is shown, 20 s otherwise) and reused in between. A simulated provider
// gives both instead.
//
// Poll queue only, like the monitor's tick; owns both readers.
class ComponentSampler {
  public:
    static constexpr double freshComponentAge = 30;        // s a reused sample stays fresh
    static constexpr double componentSampleWindow = 0.05;  // s the sampler blocks the queue

    // A null `energyCounters` leaves no component sampler, a null `smc` no rail reader.
    ComponentSampler(const EnergyCountersLoader& energyCounters, std::shared_ptr<Clock> clock,
                     int osMajorVersion, std::function<void(Duration)> sampleSleep,
                     std::shared_ptr<SmcConnection> smc);
    ~ComponentSampler();
    ComponentSampler(const ComponentSampler&) = delete;
    ComponentSampler& operator=(const ComponentSampler&) = delete;

    // Component power for a tick at `now`, validated against `systemConsumption` (W): the last
    // sample while it is younger than `interval`, else a new one. Without a sampler (and not
    // simulated) it is unavailable and the next tick tries again.
    ComponentReading read(WallTime now, double interval, PowerDataProvider* provider,
                          std::optional<double> systemConsumption);
    // The rails for a tick at `now`: the simulated provider's on every tick, else the reader's
    // at most once per `interval`.
    const std::optional<SystemPowerRails>& sampleRails(WallTime now, double interval,
                                                       PowerDataProvider* provider);
    // One component sample before the first tick, so that the first state has one; the first
    // tick still samples afresh. Nothing when simulated, without a sampler or with a sample.
    void seedBaseline(const PowerDataProvider* provider);
    // The next read() samples afresh (after a wake, a provider swap or a clear).
    void forgetComponentPower();

  private:
    std::unique_ptr<IOReportPowerProvider> ioReportProvider_;
    std::unique_ptr<SMCPowerRailReader> smcRailReader_;
    std::optional<WallTime> lastIOReportTime_;
    std::optional<ComponentPower> lastComponentPower_;
    std::optional<SystemPowerRails> lastSystemPowerRails_;
    std::optional<WallTime> lastRailSampleTime_;
};

}  // namespace pelmox
