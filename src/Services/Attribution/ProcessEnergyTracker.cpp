/*
 * Turns one fetch from the shared sampler into a batch of watts and CPU per process name, and adds
 * a row for package power that those processes do not explain. The base class decides when read()
 * runs, integrates its batches and passes the finished records to store().
 */
#include "Services/Attribution/ProcessEnergyTracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Services/Attribution/TopProcessesService.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

ProcessEnergyTracker::ProcessEnergyTracker(Environment environment,
                                           std::shared_ptr<TopProcessesService> sampler)
    : EnergyTracker(std::move(environment), std::string(kOtherRow), "ProcessEnergyTracker"),
      sampler_(std::move(sampler)) {}

EnergyTracker::Reading ProcessEnergyTracker::read() {
    Reading reading;
    double attributed = 0;
    for (const auto& process : sampler_->fetch(kProcessLimit)) {
        // A process without an estimate is left out altogether, so it adds neither watts nor CPU
        // to its name.
        if (!process.estimatedWatts) continue;
        auto& value = reading.batch[process.name];
        value.watts += *process.estimatedWatts;
        value.cpu += process.cpuUsage;
        value.source = std::string(kProcessEnergySource);
        attributed += *process.estimatedWatts;
    }
    const auto package = sampler_->measuredCPUPackageWatts();
    reading.coverage = coverage(attributed, package);
    if (package && std::isfinite(*package)) {
        // Processes further down the list, excluded and unnamed ones.
        const double other = std::max(*package - attributed, 0.0);
        // With a 10 W package and 7.5 W attributed, the row gets 2.5 W and coverage is 0.75.
        // Estimates that exceed the package leave 0 here and add no row.
        if (other > kOtherThresholdWatts) {
            reading.batch[std::string(kOtherRow)] =
                EnergySampleValue{other, 0, std::string(kUnattributedEnergySource)};
        }
    }
    return reading;
}

void ProcessEnergyTracker::store(PelmoxDatabase& database, std::vector<TrackedEnergyRecord> records) {
    database.energy().insertProcessEnergy(std::move(records));
}

}  // namespace pelmox
