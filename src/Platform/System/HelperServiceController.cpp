/*
 * Turns registration statuses into text and recognises one particular service management error by
 * its dynamic type, domain and code.
 */
#include "Platform/System/HelperServiceController.h"

namespace pelmox {

std::string describe(HelperServiceStatus status) {
    switch (status) {
        case HelperServiceStatus::notRegistered: return "notRegistered";
        case HelperServiceStatus::enabled: return "enabled";
        case HelperServiceStatus::requiresApproval: return "requiresApproval";
        case HelperServiceStatus::notFound: return "notFound";
    }
    // Reached by raw values outside the enumerators: 7 gives "unknown(7)".
    return "unknown(" + std::to_string(static_cast<int>(status)) + ")";
}

bool ServiceManagementError::isOperationNotPermitted(const std::exception& error) {
    // The pointer cast yields null for other exception types, where a reference cast would throw.
    const auto* serviceError = dynamic_cast<const ServiceManagementError*>(&error);
    return serviceError != nullptr && serviceError->domain() == domainName &&
           serviceError->code() == operationNotPermitted;
}

}  // namespace pelmox
