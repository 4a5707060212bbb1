#include "Services/DevMode.h"

#include "Platform/UserDefaults.h"

namespace pelmox {

DevMode::DevMode(UserDefaults& defaults) : isEnabled(isEnabledIn(defaults)), defaults_(defaults) {}

DevMode& DevMode::shared() {
    static DevMode* const instance = new DevMode(UserDefaults::standard());
    return *instance;
}

bool DevMode::isEnabledIn(const UserDefaults& defaults) {
    return defaults.boolean(defaultsKey).value_or(false);
}

void DevMode::setEnabled(bool enabled) {
    // A failed write is logged by UserDefaults; the switch still applies for this run.
    defaults_.set(defaultsKey, enabled);
    isEnabled.set(enabled);
}

}  // namespace pelmox
