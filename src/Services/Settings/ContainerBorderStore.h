#pragma once

#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class SettingsManager;

// Whether cards and containers draw borders: mirrors `showContainerBorders` of the manager's
// settings, updated synchronously on the thread that changes the setting, and published only
// when the value really changes. The manager must outlive the store or stop publishing first.
class ContainerBorderStore {
public:
    explicit ContainerBorderStore(SettingsManager& manager);

    // On SettingsManager::shared(); created on first use, never destroyed.
    static ContainerBorderStore& shared();

    Published<bool> enabled;

private:
    Subscription cancellable;  // declared last: ends before `enabled` goes away
};

}  // namespace pelmox
