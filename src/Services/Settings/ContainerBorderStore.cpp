/*
 * Seeds `enabled` from the current settings, then follows later changes through a subscription.
 */
#include "Services/Settings/ContainerBorderStore.h"

#include "Services/Settings/SettingsManager.h"

namespace pelmox {

ContainerBorderStore::ContainerBorderStore(SettingsManager& manager)
    : enabled(manager.settings.get().showContainerBorders) {
    cancellable = manager.settings.subscribeAndReceive([this](const PelmoxSettings& settings) {
        // Changes to other settings arrive here too; without this test they would publish an
        // unchanged value again.
        if (settings.showContainerBorders == enabled.get()) return;
        enabled.set(settings.showContainerBorders);
    });
}

ContainerBorderStore& ContainerBorderStore::shared() {
    static ContainerBorderStore* const instance =
        new ContainerBorderStore(SettingsManager::shared());
    return *instance;
}

}  // namespace pelmox
