/*
 * Keeps one approval switch in step with a registration reached only through callbacks. A change
 * is requested, then the status is read back through refresh(), so the switch shows what was
 * really stored and not what was asked for.
 */
#include "ViewModels/LoginItems/LoginItemsModel.h"

#include <exception>

namespace pelmox {

LoginItemsModel::LoginItemsModel(Registration registration) : registration_(std::move(registration)) { refresh(); }

void LoginItemsModel::refresh() {
    // Without a status callback the helper counts as not registered, which also disables the
    // switch.
    status_ = registration_.status ? registration_.status() : HelperServiceStatus::notRegistered;
    problem_.reset();
    changed.emit();
}

bool LoginItemsModel::switchEnabled() const {
    return status_ == HelperServiceStatus::enabled || status_ == HelperServiceStatus::requiresApproval;
}

std::string LoginItemsModel::detail() const {
    switch (status_) {
        case HelperServiceStatus::enabled: return "Allowed to run in the background.";
        case HelperServiceStatus::requiresApproval: return "Waiting for your approval: switch it on to let it run.";
        case HelperServiceStatus::notFound: return "Its program is missing from Pelmox's installation.";
        case HelperServiceStatus::notRegistered: break;
    }
    return "Not registered — turn on Battery Control in Pelmox first.";
}

void LoginItemsModel::setAllowed(bool allowed) {
    if (!switchEnabled() || allowed == this->allowed()) return;
    std::optional<std::string> failure;
    try {
        if (registration_.setAllowed) registration_.setAllowed(allowed);
    } catch (const std::exception& error) {
        failure = std::string("Couldn't change the approval: ") + error.what();
    }
    // refresh() clears problem_, so the failure waits in a local and is stored afterwards.
    // Listeners therefore hear changed twice, and only the second time can they read the message.
    refresh();
    problem_ = std::move(failure);
    if (!problem_ && registration_.afterChange) registration_.afterChange();
    changed.emit();
}

}  // namespace pelmox
