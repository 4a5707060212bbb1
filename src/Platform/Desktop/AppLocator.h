#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Finds installed applications and files, as the workspace does. Implementations are safe from
// any thread.
class AppLocator {
public:
    virtual ~AppLocator() = default;

    // Where the application with this bundle identifier is installed (any location); no value
    // when it is not installed.
    virtual std::optional<std::string> applicationLocation(std::string_view bundleID) const = 0;

    // Whether something exists at the absolute `path`.
    virtual bool fileExists(const std::string& path) const = 0;
};

}  // namespace pelmox
