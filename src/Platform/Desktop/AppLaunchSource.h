#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// An application that was launched, as the workspace reports it.
struct LaunchedApplication {
    std::optional<std::string> bundleID;
    std::optional<std::string> localizedName;
};

// Reports application launches: our stand-in for the workspace's did-launch-application
// notification. `onLaunch` runs on a thread of the implementation's choosing.
class AppLaunchSource {
public:
    virtual ~AppLaunchSource() = default;
    [[nodiscard]] virtual Subscription observeLaunches(std::function<void(const LaunchedApplication&)> onLaunch) = 0;
};

}  // namespace pelmox
