/*
 * Asks the uninstall service, testing the pointer first because it may be empty.
 */
#include "ViewModels/Settings/SettingsPanelServices.h"

#include "Services/Lifecycle/UninstallService.h"

namespace pelmox {

bool hasRemovedEverything(const SettingsPanelServices& services) {
    return services.uninstall && services.uninstall->hasRemovedEverything();
}

}  // namespace pelmox
