#include "Models/Settings/DevMode.h"

#include "Platform/Files/UserDefaults.h"

namespace pelmox {

DevMode::DevMode(UserDefaults& defaults) : isEnabled(isEnabledIn(defaults)), defaults_(defaults) {}

DevMode& DevMode::shared() {
    static DevMode* const instance = new DevMode(UserDefaults::standard());
    return *instance;
}

void DevMode::setEnabled(bool enabled) {
    // A failed write is logged by UserDefaults; the switch still applies for this run.
    defaults_.set(defaultsKey, enabled);
    isEnabled.set(enabled);
}

}  // namespace pelmox
