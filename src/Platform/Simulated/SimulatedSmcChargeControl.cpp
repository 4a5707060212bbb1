#include "Platform/Simulated/SimulatedSmcChargeControl.h"

#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox {

SimulatedSmcChargeControl::SimulatedSmcChargeControl(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

SimulatedSmcChargeControl::FileIdentity SimulatedSmcChargeControl::identity() const {
    struct stat info {};
    if (::stat((directory_ / SimulatedSmcStore::fileName).c_str(), &info) != 0) return {};
    const std::int64_t modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return {true, info.st_dev, info.st_ino, info.st_size, modifiedNs};
}

SimulatedChargeControl SimulatedSmcChargeControl::current() {
    std::lock_guard lock(mutex_);
    const FileIdentity now = identity();
    if (seen_ == now) return control_;
    seen_ = now;
    // The store is replaced atomically, so a read never sees half a file. One that does not
    // parse (logged by the store) releases both, as a controller without those keys would.
    const auto store = now.exists ? SimulatedSmcStore::load(directory_) : std::nullopt;
    control_ = store ? SimulatedChargeControl{store->chargingInhibited(), store->dischargeForced()}
                     : SimulatedChargeControl{};
    return control_;
}

}  // namespace pelmox
