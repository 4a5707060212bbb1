/*
 * Fills an ApplicationInfo from four macros the build may define; each has a fallback here, so the
 * code compiles without them.
 */
#include "Platform/Desktop/ApplicationInfo.h"

#ifndef PELMOX_VERSION
#define PELMOX_VERSION ""
#endif
#ifndef PELMOX_BUILD_NUMBER
#define PELMOX_BUILD_NUMBER ""
#endif
#ifndef PELMOX_UPDATE_PUBLIC_KEY
#define PELMOX_UPDATE_PUBLIC_KEY ""
#endif
#ifndef PELMOX_UPDATE_FEED_URL
#define PELMOX_UPDATE_FEED_URL ""
#endif

namespace pelmox {
namespace {

// Null is tested before the first character is read; null and empty both become nullopt, so an
// entry that is present is never empty.
std::optional<std::string> entry(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

ApplicationInfo ApplicationInfo::current() {
    ApplicationInfo info;
    info.shortVersion = entry(PELMOX_VERSION);
    info.bundleVersion = entry(PELMOX_BUILD_NUMBER);
    info.updatePublicKey = entry(PELMOX_UPDATE_PUBLIC_KEY);
    info.updateFeedURL = entry(PELMOX_UPDATE_FEED_URL);
    return info;
}

}  // namespace pelmox
