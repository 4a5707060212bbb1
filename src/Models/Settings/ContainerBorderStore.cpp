/*
 * Seeds the flag from the current settings snapshot, then subscribes; the comparison in the
 * callback filters out settings changes that leave the flag as it was.
 */
#include "Models/Settings/ContainerBorderStore.h"

#include "Models/Settings/LiveSettings.h"

namespace pelmox {

ContainerBorderStore::ContainerBorderStore(LiveSettings& settings)
    : enabled(settings.settings.snapshot()->showContainerBorders) {
    cancellable = settings.settings.subscribeAndReceive([this](const PelmoxSettings& settings) {
        if (settings.showContainerBorders == enabled.get()) return;
        enabled.set(settings.showContainerBorders);
    });
}

}  // namespace pelmox
