/*
 * Gives each kind of update check its log text, with "check" for values outside the enumeration.
 */
#include "Platform/Desktop/Updater.h"

namespace pelmox {

const char* describe(UpdateCheckKind kind) {
    switch (kind) {
        case UpdateCheckKind::userInitiated: return "user-initiated check";
        case UpdateCheckKind::background: return "background check";
    }
    return "check";
}

}  // namespace pelmox
