#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmox {

// The registration status of the helper daemon as the system's service management reports it.
// The raw values are the platform's; a value outside the four known ones can arrive and is
// kept as it is ("any other value").
enum class HelperServiceStatus : int {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

// "notRegistered", "enabled", "requiresApproval", "notFound", or "unknown(N)".
std::string describe(HelperServiceStatus status);

// An error of the service management itself, with the platform's domain and code. Registering
// right after an unregister can be refused with code 1 ("Operation not permitted") while the
// system's background-items database settles.
class ServiceManagementError : public std::runtime_error {
public:
    static constexpr std::string_view domainName = "SMAppServiceErrorDomain";
    static constexpr int operationNotPermitted = 1;

    ServiceManagementError(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

    // "Operation not permitted" of the service management domain.
    static bool isOperationNotPermitted(const std::exception& error);

private:
    std::string domain_{domainName};
    int code_;
};

// The seam through which the helper manager drives the registration of the helper daemon with
// the system (the daemon service of "com.pelmox.app.helper.plist"). The manager asks its factory
// for a fresh controller at each use and keeps none. Calls block only briefly (a file or a
// system call) and are made on the main thread.
class HelperServiceController {
public:
    virtual ~HelperServiceController() = default;

    virtual HelperServiceStatus status() = 0;
    // Throws the platform's error (ServiceManagementError) or a refusal of the controller.
    virtual void registerService() = 0;
    virtual void unregisterService() = 0;
};

}  // namespace pelmox
