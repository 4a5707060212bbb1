#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "Models/Settings/SandboxConfig.h"
#include "Platform/Concurrency/Published.h"

namespace pelmox {

class PowerDataProvider;
class PowerMonitor;
class WorkItem;

// Puts the sandbox in front of the power monitor while the sandbox configuration is enabled.
// Switching on installs the sandbox provider, stops history recording, empties the in-memory
// histories and restarts smoothing; switching off restores the registry provider and recording,
// empties the histories, reloads them from the history store and restarts smoothing. Either way
// one poll follows at once. While on, each burst of configuration changes (quiet for 50 ms)
// restarts smoothing and polls, so the new figures show without averaging in the old ones.
//
// Threads: configuration writes, and so the reactions, happen on the main thread; the monitor
// work is queued on its poll queue in order with the ticks. Destroying the switch stops it
// following the configuration.
class SandboxSwitch {
  public:
    static constexpr auto changeDebounce = std::chrono::milliseconds(50);

    SandboxSwitch(std::shared_ptr<SandboxConfig> config, std::shared_ptr<PowerMonitor> monitor,
                  std::shared_ptr<PowerDataProvider> sandboxProvider,
                  std::shared_ptr<PowerDataProvider> registryProvider);
    ~SandboxSwitch();
    SandboxSwitch(const SandboxSwitch&) = delete;
    SandboxSwitch& operator=(const SandboxSwitch&) = delete;

    // Turning developer mode off while the sandbox is on turns the sandbox off.
    void followDeveloperMode(Published<bool>& developerModeEnabled);

  private:
    void configurationChanged(const SandboxConfig::Values& values);
    void switchOn();
    void switchOff();
    void refreshAfterQuiet();

    std::shared_ptr<SandboxConfig> config_;
    std::weak_ptr<PowerMonitor> monitor_;
    std::shared_ptr<PowerDataProvider> sandboxProvider_;
    std::shared_ptr<PowerDataProvider> registryProvider_;

    std::mutex mutex_;
    bool on_ = false;
    std::shared_ptr<WorkItem> pendingRefresh_;

    Subscription configSubscription_;
    Subscription developerModeSubscription_;
};

}  // namespace pelmox
