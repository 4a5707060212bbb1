// The monitor's in-memory histories: seeding, clearing and the snapshot handed to the owner.

#include "Models/History/PowerSample.h"
#include "Power/PowerMonitor.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Services/Readers/IOReportPowerProvider.h"

namespace pelmox {
namespace {

void appendIfPresent(PowerHistory& ring, const std::optional<double>& value, WallTime at) {
    if (value) ring.append(*value, at);
}

}  // namespace

void PowerMonitor::seedOnceOnPollQueue() {
    if (historySeeded_) return;
    historySeeded_ = true;
    seedHistoryFromDatabase();
    seedComponentPowerBaseline();
}

void PowerMonitor::seedHistoryFromDatabase() {
    const WallTime now = clock_->now();
    const WallTime from = now - std::chrono::duration_cast<WallTime::duration>(
                                    std::chrono::duration<double>(seedWindow));
    const auto samples = database_->samples().queryPowerSamples(from, now, seedMaxPoints);
    // lastHistoryTime stays as it is, so the first tick after seeding appends at once.
    for (const PowerSample& sample : samples) {
        history_.append(sample.wattage, sample.timestamp);
        appendIfPresent(systemPowerInHistory_, sample.powerInW, sample.timestamp);
        appendIfPresent(systemLoadHistory_, sample.systemLoadW, sample.timestamp);
        appendIfPresent(ecpuHistory_, sample.ecpuW, sample.timestamp);
        appendIfPresent(pcpuHistory_, sample.pcpuW, sample.timestamp);
        appendIfPresent(gpuHistory_, sample.gpuW, sample.timestamp);
        appendIfPresent(aneHistory_, sample.aneW, sample.timestamp);
        appendIfPresent(dramHistory_, sample.dramW, sample.timestamp);
    }
}

void PowerMonitor::seedComponentPowerBaseline() {
    const auto current = provider();
    if (current && current->isSimulated()) return;
    if (!ioReportProvider_ || !ioReportProvider_->isAvailable() || lastComponentPower_) return;
    // lastIOReportTime stays absent, so the first tick still takes a fresh sample.
    if (auto sample = ioReportProvider_->sample(componentSampleWindow))
        lastComponentPower_ = sample;
}

void PowerMonitor::clearHistoriesOnPollQueue() {
    for (PowerHistory* ring :
         {&history_, &systemPowerInHistory_, &systemLoadHistory_, &ecpuHistory_, &pcpuHistory_,
          &gpuHistory_, &aneHistory_, &dramHistory_}) {
        *ring = PowerHistory(historyCapacity);
    }
    lastSnapshot_.reset();
    lastHistoryTime_.reset();
    lastIOReportTime_.reset();
    lastComponentPower_.reset();
    // The open session is dropped without being stored.
    if (sessionCheckpoint_) sessionCheckpoint_->clear();
    currentSession_.reset();
    lastTrackedState_.reset();
    sessionEnergy_ = SessionEnergyAccumulator{};
    wattageEMA_.reset();
    timeEMA_.reset();
}

PowerMonitor::HistorySnapshot PowerMonitor::historySnapshotOnPollQueue() const {
    HistorySnapshot snapshot;
    history_.fillSamples(snapshot.wattageValues, snapshot.wattageTimestamps);
    systemPowerInHistory_.fillSamples(snapshot.systemPowerInValues,
                                      snapshot.systemPowerInTimestamps);
    systemLoadHistory_.fillSamples(snapshot.systemLoadValues, snapshot.systemLoadTimestamps);

    const std::pair<const char*, const PowerHistory*> components[] = {
        {"ECPU", &ecpuHistory_}, {"PCPU", &pcpuHistory_}, {"GPU", &gpuHistory_},
        {"ANE", &aneHistory_},   {"DRAM", &dramHistory_},
    };
    std::vector<double> values;
    std::vector<WallTime> timestamps;
    for (const auto& [key, ring] : components) {
        ring->fillSamples(values, timestamps);
        if (values.empty()) continue;
        snapshot.componentData.emplace(key, values);
        snapshot.componentTimestamps.emplace(key, timestamps);
    }
    return snapshot;
}

}  // namespace pelmox
