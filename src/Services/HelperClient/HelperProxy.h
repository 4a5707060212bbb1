#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "Helper/HelperProtocol.h"
#include "Services/HelperClient/HelperLink.h"

namespace pelmox {

// The helper's command interface on one link, with an error handler: each method sends one
// request and calls its reply with the answer, or the error handler when none comes (the link
// ended, or the answer did not decode or was an error where a value was due). Replies and
// errors arrive on the link's thread; callers move them to their own. No call has a time limit
// of its own: a caller that must not hang bounds it.
class HelperProxy {
public:
    using ErrorHandler = std::function<void(const HelperLinkFailure&)>;
    // Success flag and, when false, the helper's error.
    using SuccessReply = std::function<void(bool, std::optional<HelperErrorInfo>)>;
    // The record's JSON object, or none for the helper's "empty data".
    using DataReply = std::function<void(std::optional<nlohmann::json>)>;

    HelperProxy(std::shared_ptr<HelperLink> link, ErrorHandler errorHandler);

    void ping(std::function<void(std::uint64_t processID)> reply) const;
    void capabilities(DataReply reply) const;
    void getState(DataReply reply) const;
    void setChargeLimit(std::uint8_t limit, SuccessReply reply) const;
    void clearChargeLimit(SuccessReply reply) const;
    void forceDischarge(bool enabled, SuccessReply reply) const;
    void setClamshellKeepAwake(bool armed, SuccessReply reply) const;
    void releaseLimitUntilFullThenRestore(SuccessReply reply) const;
    void cancelTopUp(SuccessReply reply) const;
    void resetAllSMCKeys(SuccessReply reply) const;
    void quit() const;
    void setSailingBand(std::uint8_t band, SuccessReply reply) const;

    const std::shared_ptr<HelperLink>& link() const { return link_; }

private:
    void sendSuccess(HelperRequest request, SuccessReply reply) const;
    void sendData(HelperMethod method, DataReply reply) const;

    std::shared_ptr<HelperLink> link_;
    ErrorHandler errorHandler_;
};

}  // namespace pelmox
