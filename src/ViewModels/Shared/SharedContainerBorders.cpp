/*
 * Builds one border store over the shared settings manager on the first call and returns that same
 * instance afterwards.
 */
#include "ViewModels/Shared/SharedContainerBorders.h"

#include "Models/Settings/ContainerBorderStore.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {

ContainerBorderStore& sharedContainerBorders() {
    static ContainerBorderStore* const instance = new ContainerBorderStore(SettingsManager::shared());
    return *instance;
}

}  // namespace pelmox
