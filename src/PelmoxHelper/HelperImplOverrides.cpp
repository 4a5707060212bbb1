// The commands for force discharge, clamshell keep-awake and top-up. Until they are built
// this helper refuses them as unsupported, with everything else left untouched.

#include <string>

#include "PelmoxHelper/HelperImpl.h"

namespace pelmox {

void HelperImpl::forceDischarge(bool, SuccessReply reply, const CallerIdentity&) {
    replyNotYetSupported("forceDischarge", std::move(reply));
}

void HelperImpl::setClamshellKeepAwake(bool, SuccessReply reply, const CallerIdentity&) {
    replyNotYetSupported("setClamshellKeepAwake", std::move(reply));
}

void HelperImpl::releaseLimitUntilFullThenRestore(SuccessReply reply, const CallerIdentity&) {
    replyNotYetSupported("releaseLimitUntilFullThenRestore", std::move(reply));
}

void HelperImpl::cancelTopUp(SuccessReply reply, const CallerIdentity&) {
    replyNotYetSupported("cancelTopUp", std::move(reply));
}

// Answered from the SMC queue, like the real commands will be.
void HelperImpl::replyNotYetSupported(std::string_view method, SuccessReply reply) {
    auto error = makeError(PelmoxHelperError::codeUnsupportedCapability,
                           std::string(method) + " isn't supported by this helper version.");
    enqueue(std::move(reply), [error](HelperImpl&, const SuccessReply& reply) { reply(false, error); });
}

}  // namespace pelmox
