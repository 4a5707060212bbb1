/*
 * Turns typed calls into helper requests and sends them over one shared link. Each call fills a
 * request, hands it over and returns; the answer arrives later in a callback. Pings and data
 * queries send a refusal by the helper to the common error handler, while commands pass it to
 * their own reply. Failures of the link itself go to the error handler in both cases.
 */
#include "Services/HelperClient/HelperProxy.h"

#include <utility>

namespace pelmox {
namespace {

HelperRequest requestFor(HelperMethod method) {
    HelperRequest request;
    request.method = method;
    return request;
}

// Lets a refusal travel the same path as a link failure. Code 5 with message "busy" reads "the
// helper answered with error 5: busy".
HelperLinkFailure refusedBy(const HelperErrorInfo& error) {
    return {HelperLinkFailure::Kind::undecodable, "the helper answered with error " + std::to_string(error.code) +
                                                      ": " + error.message};
}

}  // namespace

HelperProxy::HelperProxy(std::shared_ptr<HelperLink> link, ErrorHandler errorHandler)
    : link_(std::move(link)), errorHandler_(std::move(errorHandler)) {}

void HelperProxy::ping(std::function<void(std::uint64_t)> reply) const {
    // The handler is copied because it is needed twice, for a refusal and for a link failure. The
    // callback thus captures no this and may run after the proxy is gone.
    auto onError = errorHandler_;
    link_->send(
        requestFor(HelperMethod::ping),
        [reply = std::move(reply), onError](const HelperReply& answer) {
            if (answer.error) {
                if (onError) onError(refusedBy(*answer.error));
                return;
            }
            if (reply) reply(answer.processID);
        },
        onError);
}

// One of the two callbacks gets the outcome: after an error the reply is not called, so a caller
// that waits on it must also watch the error handler.
void HelperProxy::sendData(HelperMethod method, DataReply reply) const {
    auto onError = errorHandler_;
    link_->send(
        requestFor(method),
        [reply = std::move(reply), onError](const HelperReply& answer) {
            if (answer.error) {
                if (onError) onError(refusedBy(*answer.error));
                return;
            }
            if (!reply) return;
            // JSON null becomes an empty optional, so the reply can tell missing data from an
            // empty object.
            reply(answer.data.is_null() ? std::nullopt : std::optional<nlohmann::json>(answer.data));
        },
        onError);
}

// The helper's error goes to the reply beside the success flag and does not reach the error
// handler, so a refused command is the caller's to handle.
void HelperProxy::sendSuccess(HelperRequest request, SuccessReply reply) const {
    link_->send(
        std::move(request),
        [reply = std::move(reply)](const HelperReply& answer) {
            if (reply) reply(answer.success, answer.error);
        },
        errorHandler_);
}

void HelperProxy::capabilities(DataReply reply) const { sendData(HelperMethod::capabilities, std::move(reply)); }

void HelperProxy::getState(DataReply reply) const { sendData(HelperMethod::getState, std::move(reply)); }

// The limit is sent as given, with no range check on this side.
void HelperProxy::setChargeLimit(std::uint8_t limit, SuccessReply reply) const {
    HelperRequest request = requestFor(HelperMethod::setChargeLimit);
    request.percent = limit;
    sendSuccess(std::move(request), std::move(reply));
}

void HelperProxy::clearChargeLimit(SuccessReply reply) const {
    sendSuccess(requestFor(HelperMethod::clearChargeLimit), std::move(reply));
}

void HelperProxy::forceDischarge(bool enabled, SuccessReply reply) const {
    HelperRequest request = requestFor(HelperMethod::forceDischarge);
    request.flag = enabled;
    sendSuccess(std::move(request), std::move(reply));
}

void HelperProxy::setClamshellKeepAwake(bool armed, SuccessReply reply) const {
    HelperRequest request = requestFor(HelperMethod::setClamshellKeepAwake);
    request.flag = armed;
    sendSuccess(std::move(request), std::move(reply));
}

void HelperProxy::releaseLimitUntilFullThenRestore(SuccessReply reply) const {
    sendSuccess(requestFor(HelperMethod::releaseLimitUntilFullThenRestore), std::move(reply));
}

void HelperProxy::cancelTopUp(SuccessReply reply) const {
    sendSuccess(requestFor(HelperMethod::cancelTopUp), std::move(reply));
}

void HelperProxy::resetAllSMCKeys(SuccessReply reply) const {
    sendSuccess(requestFor(HelperMethod::resetAllSMCKeys), std::move(reply));
}

// The reply callback is empty, so an answer is not reported; only a failure of the link reaches
// the error handler.
void HelperProxy::quit() const { link_->send(requestFor(HelperMethod::quit), {}, errorHandler_); }

void HelperProxy::setSailingBand(std::uint8_t band, SuccessReply reply) const {
    HelperRequest request = requestFor(HelperMethod::setSailingBand);
    // The band travels in the same percent field as the charge limit; the method tells the two
    // apart.
    request.percent = band;
    sendSuccess(std::move(request), std::move(reply));
}

}  // namespace pelmox
