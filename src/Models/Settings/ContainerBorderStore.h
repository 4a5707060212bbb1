#pragma once

#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class LiveSettings;

// Whether cards and containers draw borders: mirrors `showContainerBorders` of the live
// settings, updated synchronously on the thread that changes the setting, and published only
// when the value really changes. The settings must outlive the store or stop publishing first.
class ContainerBorderStore {
public:
    explicit ContainerBorderStore(LiveSettings& settings);

    Published<bool> enabled;

private:
    Subscription cancellable;  // declared last: ends before `enabled` goes away
};

}  // namespace pelmox
