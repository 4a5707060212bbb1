/*
 * Supplies component power and power rails from two caches with separate timestamps. read() reuses
 * its sample within the interval, otherwise takes a new one from the simulated provider or
 * IOReport and caches the validated value. seedBaseline() fills that cache without a timestamp, so
 * read() still samples next. forgetComponentPower() empties it and leaves the rails alone.
 */
#include "Power/ComponentSampler.h"

#include "Models/History/UnixTime.h"
#include "Power/PowerDataProvider.h"
#include "Services/Readers/IOReportPowerProvider.h"
#include "Services/Readers/SMCPowerRailReader.h"

namespace pelmox {
namespace {

const char* const componentUnavailable = "IOReport component telemetry unavailable";

double secondsSince(std::optional<WallTime> earlier, WallTime now) {
    return earlier ? secondsBetween(*earlier, now) : 0;
}

}  // namespace

ComponentSampler::ComponentSampler(const EnergyCountersLoader& energyCounters,
                                   std::shared_ptr<Clock> clock, int osMajorVersion,
                                   std::function<void(Duration)> sampleSleep,
                                   std::shared_ptr<SmcConnection> smc) {
    if (energyCounters) {
        ioReportProvider_ = std::make_unique<IOReportPowerProvider>(
            energyCounters, std::move(clock), osMajorVersion, std::move(sampleSleep));
    }
    if (smc) smcRailReader_ = std::make_unique<SMCPowerRailReader>(std::move(smc));
}

// Defined here because the header only forward-declares the reader types, and unique_ptr needs
// them complete to delete them.
ComponentSampler::~ComponentSampler() = default;

ComponentReading ComponentSampler::read(WallTime now, double interval,
                                        PowerDataProvider* provider,
                                        std::optional<double> consumption) {
    if (lastIOReportTime_ && secondsSince(lastIOReportTime_, now) < interval) {
        // At intervals of 5 or 20 s a reused sample is younger than 30 s and so counts as fresh;
        // only an interval above 30 s can make it stale.
        const bool fresh = secondsSince(lastIOReportTime_, now) < freshComponentAge;
        // The last attempt gave no value, yet its timestamp still holds off a new one until the
        // interval is over.
        if (!lastComponentPower_) {
            return {{std::nullopt, HistoricalValueQuality::unavailable, componentUnavailable},
                    fresh};
        }
        // Validated again because consumption can differ on each tick; the cached value itself
        // does not change.
        return {ComponentPowerValidator::validate(lastComponentPower_, consumption), fresh};
    }
    std::optional<ComponentPower> sample;
    if (provider && provider->isSimulated()) {
        sample = provider->simulatedComponentPower();
    } else if (ioReportProvider_ && ioReportProvider_->isAvailable()) {
        sample = ioReportProvider_->sample(componentSampleWindow);
    } else {
        // Nothing to sample: the next tick tries again.
        return {{std::nullopt, HistoricalValueQuality::unavailable, componentUnavailable}, false};
    }
    auto validation = ComponentPowerValidator::validate(sample, consumption);
    lastIOReportTime_ = now;
    // Keeps the validated value, not the raw sample, and must copy it before validation is moved
    // out below.
    lastComponentPower_ = validation.value;
    return {std::move(validation), true};
}

const std::optional<SystemPowerRails>& ComponentSampler::sampleRails(WallTime now,
                                                                     double interval,
                                                                     PowerDataProvider* provider) {
    if (provider && provider->isSimulated()) {
        lastSystemPowerRails_ = provider->simulatedSystemPowerRails();
        return lastSystemPowerRails_;
    }
    if (lastRailSampleTime_ && secondsSince(lastRailSampleTime_, now) < interval)
        return lastSystemPowerRails_;
    // A missing reader or an empty sample clears the old rails, and the time is stamped all the
    // same, so the next try waits a full interval.
    lastSystemPowerRails_ = smcRailReader_ ? smcRailReader_->sample() : std::nullopt;
    lastRailSampleTime_ = now;
    return lastSystemPowerRails_;
}

void ComponentSampler::seedBaseline(const PowerDataProvider* provider) {
    if (provider && provider->isSimulated()) return;
    if (!ioReportProvider_ || !ioReportProvider_->isAvailable() || lastComponentPower_) return;
    // lastIOReportTime stays absent, so the first tick still takes a fresh sample.
    if (auto sample = ioReportProvider_->sample(componentSampleWindow))
        lastComponentPower_ = sample;
}

void ComponentSampler::forgetComponentPower() {
    lastIOReportTime_.reset();
    lastComponentPower_.reset();
}

}  // namespace pelmox
