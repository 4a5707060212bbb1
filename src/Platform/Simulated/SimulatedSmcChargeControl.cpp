#include "Platform/Simulated/SimulatedSmcChargeControl.h"

#include "Platform/Simulated/SimulatedMoment.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"
#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox {

SimulatedSmcChargeControl::SimulatedSmcChargeControl(std::filesystem::path directory)
    : directory_(std::move(directory)), watch_(DirectoryWatch::shared({directory_})) {}

FileIdentity SimulatedSmcChargeControl::identity(const char* fileName) const {
    return FileIdentity::of(directory_ / fileName, FileIdentity::Links::notFollowed);
}

SimulatedChargeControl SimulatedSmcChargeControl::current() {
    const std::uint64_t changes = watch_->changes(SimulatedMoment::current());
    std::lock_guard lock(mutex_);
    if (!lookCursor_.moved(changes) && seenStore_ && seenLimit_) return control_;
    const FileIdentity store = identity(SimulatedSmcStore::fileName);
    if (seenStore_ != store) {
        seenStore_ = store;
        // The store is replaced atomically, so a read never sees half a file. One that does not
        // parse (logged by the store) releases both, as a controller without those keys would.
        const auto keys = store.exists ? SimulatedSmcStore::load(directory_) : std::nullopt;
        control_.chargingInhibited = keys && keys->chargingInhibited();
        control_.forceDischarge = keys && keys->dischargeForced();
    }
    const FileIdentity limit = identity(SimulatedSmartCharge::limitFileName);
    if (seenLimit_ != limit) {
        seenLimit_ = limit;
        control_.chargeLimitPercent = SimulatedSmartCharge::storedLimitPercent(directory_).value_or(100);
    }
    return control_;
}

}  // namespace pelmox
