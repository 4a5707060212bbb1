/*
 * Assembles the history store from its parts and passes calls on to them. The parts share one
 * private object, which gives them the connection and the queue. Construction makes the parts,
 * opens the file and then starts maintenance; destruction stops maintenance before closing. A weak
 * pointer under a mutex makes one store reachable from the whole process without keeping it alive.
 */
#include "Services/History/PelmoxDatabase.h"

#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "Services/History/BatteryEpochStore.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/EnergyRollup.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/HistoryMaintenance.h"
#include "Services/History/LifetimeEnergyStore.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SampleStore.h"
#include "Services/History/SessionStore.h"

namespace pelmox {
namespace {

std::mutex sharedMutex;
std::weak_ptr<PelmoxDatabase> sharedStore;

}  // namespace

// The stores are made before the file is opened: the set-up fills the energy rollups.
PelmoxDatabase::PelmoxDatabase(const Paths& paths, NotificationCenter& notifications, Options options)
    : d_(std::make_unique<PelmoxDatabasePrivate>(notifications, std::move(options))) {
    PelmoxDatabasePrivate& d = *d_;
    // The order matters: the sample store, the energy store and the maintenance take references to
    // parts made before them.
    rollup_ = std::make_unique<EnergyRollup>(d);
    dailyMetrics_ = std::make_unique<DailyMetricsStore>(d);
    samples_ = std::make_unique<SampleStore>(d, *dailyMetrics_);
    sessions_ = std::make_unique<SessionStore>(d);
    energy_ = std::make_unique<EnergyStore>(d, *rollup_);
    epochs_ = std::make_unique<BatteryEpochStore>(d);
    coverage_ = std::make_unique<CoverageStore>(d);
    lifetimeEnergy_ = std::make_unique<LifetimeEnergyStore>(d);
    maintenance_ = std::make_unique<HistoryMaintenance>(d, *rollup_, *energy_);
    d.open(paths);
    maintenance_->start();
}

PelmoxDatabase::~PelmoxDatabase() {
    // Maintenance uses the connection's owner, so it is stopped while that is still open.
    maintenance_->stop();
    d_->close();
}

// Null when no store was set or its last owner has gone. Otherwise the caller shares ownership
// until it drops the pointer.
std::shared_ptr<PelmoxDatabase> PelmoxDatabase::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedStore.lock();
}

// The caller must keep its own pointer, as this one does not own the store.
void PelmoxDatabase::setShared(const std::shared_ptr<PelmoxDatabase>& store) {
    std::lock_guard lock(sharedMutex);
    sharedStore = store;
}

bool PelmoxDatabase::hasConnection() const { return d_->hasConnection(); }

void PelmoxDatabase::waitForQuickCheck() { maintenance_->waitForQuickCheck(); }

bool PelmoxDatabase::corruptionSignaled() const { return d_->corruptionSignaled(); }

bool PelmoxDatabase::folderUnwritable() const { return d_->folderUnwritable(); }

bool PelmoxDatabase::folderIsLink() const { return d_->folderIsLink(); }

PelmoxDatabase::DatabaseInfo PelmoxDatabase::databaseInfo() {
    DatabaseInfo info;
    if (const auto& file = d_->file(); !file.empty()) {
        std::error_code error;
        // This overload reports through the error code instead of throwing; on failure info.bytes
        // keeps its initial value.
        const auto size = std::filesystem::file_size(file, error);
        if (!error && size <= static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) {
            info.bytes = static_cast<std::int64_t>(size);
        }
    }
    info.sampleCount = samples_->sampleCount();
    return info;
}

void PelmoxDatabase::async(std::function<void()> work) { d_->async(std::move(work)); }

SerialQueue& PelmoxDatabase::queue() { return d_->queue(); }

}  // namespace pelmox
