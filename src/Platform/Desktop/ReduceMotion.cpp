#include "Platform/Desktop/ReduceMotion.h"

#include <cstdlib>
#include <string>

namespace pelmox {

bool systemReduceMotion(const EnvironmentLookup& getenv) {
    const char* value = getenv ? getenv("PELMOX_REDUCE_MOTION") : std::getenv("PELMOX_REDUCE_MOTION");
    if (value == nullptr) return false;
    std::string text(value);
    // ASCII only, so no locale turns an "I" into something else.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

}  // namespace pelmox
