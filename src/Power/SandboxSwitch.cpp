/*
 * Reacts to sandbox configuration changes by reconfiguring the power monitor. Each change is
 * compared with the last known state: a flip swaps the provider, and a change while on schedules a
 * delayed refresh. The monitor is held weakly, so once it is gone the reactions do nothing.
 */
#include "Power/SandboxSwitch.h"

#include "Platform/Concurrency/WorkItem.h"
#include "Power/PowerMonitor.h"

namespace pelmox {

SandboxSwitch::SandboxSwitch(std::shared_ptr<SandboxConfig> config,
                             std::shared_ptr<PowerMonitor> monitor,
                             std::shared_ptr<PowerDataProvider> sandboxProvider,
                             std::shared_ptr<PowerDataProvider> registryProvider)
    : config_(std::move(config)),
      monitor_(monitor),
      sandboxProvider_(std::move(sandboxProvider)),
      registryProvider_(std::move(registryProvider)) {
    configSubscription_ = config_->subscribe(
        [this](const SandboxConfig::Values& values) { configurationChanged(values); });
}

SandboxSwitch::~SandboxSwitch() {
    // The subscriptions go first, so that no further change can queue a refresh after the cancel.
    developerModeSubscription_.reset();
    configSubscription_.reset();
    std::lock_guard lock(mutex_);
    if (pendingRefresh_) pendingRefresh_->cancel();
}

void SandboxSwitch::followDeveloperMode(Published<bool>& developerModeEnabled) {
    developerModeSubscription_ = developerModeEnabled.subscribe([this](const bool& enabled) {
        // The write comes back through configurationChanged(), which does the actual switching
        // off.
        if (!enabled && config_->values().enabled) config_->setEnabled(false);
    });
}

void SandboxSwitch::configurationChanged(const SandboxConfig::Values& values) {
    bool flipped = false;
    {
        // The lock ends with this block because refreshAfterQuiet() takes the same non-recursive
        // mutex. A flip cancels the waiting refresh, as switching polls by itself.
        std::lock_guard lock(mutex_);
        flipped = values.enabled != on_;
        on_ = values.enabled;
        if (flipped && pendingRefresh_) pendingRefresh_->cancel();
    }
    if (!flipped) {
        if (values.enabled) refreshAfterQuiet();
        return;
    }
    if (values.enabled) {
        switchOn();
    } else {
        switchOff();
    }
}

void SandboxSwitch::switchOn() {
    auto monitor = monitor_.lock();
    if (!monitor) return;
    monitor->setProvider(sandboxProvider_);
    monitor->setSkipDatabaseRecording(true);
    monitor->clearInMemoryHistories();
    monitor->resetSmoothing();
    monitor->pollSoon();
}

void SandboxSwitch::switchOff() {
    auto monitor = monitor_.lock();
    if (!monitor) return;
    monitor->setProvider(registryProvider_);
    monitor->setSkipDatabaseRecording(false);
    monitor->clearInMemoryHistories();
    // Has to follow the clearing, which would otherwise empty the reloaded histories.
    monitor->reseedHistoryFromDatabase();
    monitor->resetSmoothing();
    monitor->pollSoon();
}

void SandboxSwitch::refreshAfterQuiet() {
    auto monitor = monitor_.lock();
    if (!monitor) return;
    std::weak_ptr<PowerMonitor> weak = monitor;
    std::lock_guard lock(mutex_);
    // Changes at 0, 20 and 40 ms thus lead to one refresh, about 90 ms after the first.
    if (pendingRefresh_) pendingRefresh_->cancel();
    pendingRefresh_ = monitor->pollQueue().asyncAfter(changeDebounce, [weak] {
        if (auto self = weak.lock()) {
            self->resetSmoothing();
            self->pollSoon();
        }
    });
}

}  // namespace pelmox
