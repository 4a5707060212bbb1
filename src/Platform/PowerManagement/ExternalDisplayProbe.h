#pragma once

#include <filesystem>
#include <functional>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// Whether a display other than the built-in panel is connected (the system's online display
// list). Thread-safe.
class ExternalDisplayProbe {
public:
    virtual ~ExternalDisplayProbe() = default;

    // False when there is none or the list cannot be read.
    virtual bool hasExternalDisplay() const = 0;

    // Calls `onChange` (short; on any thread) whenever the answer may have changed. A probe that
    // cannot tell returns an inactive subscription, and its users ask it at intervals instead.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) {
        (void)onChange;
        return {};
    }
};

// The kernel's view on Linux: a DRM connector under `root` ("/sys/class/drm") named
// "card<N>-<type>-<M>" whose "status" reads "connected" and whose type is not a built-in panel
// (eDP, LVDS, DSI).
class DrmExternalDisplayProbe final : public ExternalDisplayProbe {
public:
    explicit DrmExternalDisplayProbe(std::filesystem::path root = "/sys/class/drm") : root_(std::move(root)) {}

    bool hasExternalDisplay() const override;

private:
    std::filesystem::path root_;
};

}  // namespace pelmox
