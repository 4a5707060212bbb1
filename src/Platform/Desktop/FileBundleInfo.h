#pragma once

#include "Platform/Desktop/BundleInfo.h"

namespace pelmox {

// BundleInfo over plain directories: a bundle "Name.app" carries its information as the JSON
// object "Contents/Info.json" with the keys "CFBundleIdentifier" and
// "CFBundleShortVersionString" (and the names "CFBundleDisplayName", "CFBundleName"). That file is read with readUntrustedFile, up to 64 KiB. This
// system keeps no register of launched applications, so runningApplication() knows none.
class FileBundleInfo final : public BundleInfo {
  public:
    static constexpr std::size_t kMaxInfoBytes = 64 * 1024;

    std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
    std::optional<BundleDescription> describeBundle(const std::string& bundlePath) override;
};

}  // namespace pelmox
