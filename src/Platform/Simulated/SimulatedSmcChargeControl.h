#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "Platform/Files/DirectoryWatch.h"
#include "Platform/Files/FileIdentity.h"
#include "Platform/Simulated/SimulatedBatteryModel.h"

namespace pelmox {

// Charge control as the simulated battery obeys it, from the simulated controller's folder
// `directory` (where the helper writes): charging pauses while a charge-inhibit key ("CHTE",
// "CH0B", "CH0C") of the SMC key store is engaged or once the charge reaches the native charge
// limit (SimulatedSmartCharge's file), and the adapter is cut off while a discharge key
// ("CHIE", "CH0I") is. The files are read again only when they changed; no store means no key
// engaged, no limit file no limit. Where the kernel watches the folder, they are looked at only
// after something in it changed. Never calls into the Mac, so it can serve as SimulatedMac's
// charge-control source. Thread-safe.
class SimulatedSmcChargeControl {
  public:
    explicit SimulatedSmcChargeControl(std::filesystem::path directory);

    SimulatedChargeControl current();

  private:
    FileIdentity identity(const char* fileName) const;

    const std::filesystem::path directory_;
    std::mutex mutex_;
    std::optional<FileIdentity> seenStore_;
    std::optional<FileIdentity> seenLimit_;
    std::shared_ptr<DirectoryWatch> watch_;
    DirectoryWatchCursor lookCursor_;
    SimulatedChargeControl control_;
};

}  // namespace pelmox
