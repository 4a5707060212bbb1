/*
 * Turns an absent stored value into off, so callers get a plain yes or no.
 */
#include "Models/Settings/DevModeSwitch.h"

#include "Platform/Files/UserDefaults.h"

namespace pelmox {

bool DevModeSwitch::isEnabledIn(const UserDefaults& defaults) {
    return defaults.boolean(defaultsKey).value_or(false);
}

}  // namespace pelmox
