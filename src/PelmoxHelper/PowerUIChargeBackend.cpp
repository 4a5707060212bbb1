/*
 * Wraps the smart-charge client behind percentages. create() probes the framework step by step and
 * yields a backend only when each step succeeds; the limits it read there stay fixed for the
 * object's lifetime and bound what setLimit() sends. Reading and writing share one convention, raw
 * 0 for 100 percent, which lets setLimit() compare its read-back directly with its target. Failed
 * calls after creation surface as BackendError.
 */
#include "PelmoxHelper/PowerUIChargeBackend.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

constexpr std::array<const char*, 5> requiredSelectors{
    "isMCLSupported", "isMCLCurrentlyEnabled:", "getMCLLimitWithError:", "availableChargeLimitsWithError:",
    "setMCLLimit:error:"};

// The numbers of `value` as whole percentages in 1...100, ascending; no value unless `value`
// is an array of numbers.
std::optional<std::vector<std::int64_t>> acceptedLimits(const PropertyValue& value) {
    // Out-of-range numbers are skipped, while one element that is no number voids the whole list.
    // For example 100, 0, 80, 120 becomes 80, 100.
    const PropertyArray* array = value.array();
    if (array == nullptr) return std::nullopt;
    std::vector<std::int64_t> limits;
    for (const PropertyValue& element : *array) {
        std::optional<std::int64_t> limit;
        if (element.isInteger()) {
            limit = element.integer();
        } else if (element.isDouble()) {
            limit = truncatedInteger<std::int64_t>(*element.real());
        } else {
            return std::nullopt;
        }
        if (limit && *limit >= 1 && *limit <= 100) limits.push_back(*limit);
    }
    // create() searches this list with binary_search and lowestAcceptedLimit() takes its front, so
    // both depend on the ascending order.
    std::sort(limits.begin(), limits.end());
    return limits;
}

std::string bracketedList(const std::vector<std::int64_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

}  // namespace

PowerUIChargeBackend::BackendError PowerUIChargeBackend::BackendError::rejected(std::int64_t limit) {
    BackendError error(Case::rejected, "PowerUI rejected charge limit " + std::to_string(limit));
    error.limit_ = limit;
    return error;
}

PowerUIChargeBackend::BackendError PowerUIChargeBackend::BackendError::objcCallFailed(std::string description) {
    BackendError error(Case::objcCallFailed, "PowerUI call failed: " + description);
    error.detail_ = std::move(description);
    return error;
}

std::unique_ptr<PowerUIChargeBackend> PowerUIChargeBackend::create(SmartChargeFramework& framework) {
    // The order matters: the framework is loaded before its class is looked up, and the class is
    // found before a client is made.
    if (!framework.load(frameworkPath) || !framework.hasClientClass(clientClassName)) return nullptr;
    std::shared_ptr<SmartChargeClient> client = framework.makeClient(clientClassName, clientName);
    if (!client) return nullptr;
    // Checked before the first real call, since isMCLSupported below is itself one of these
    // selectors.
    for (const char* selector : requiredSelectors) {
        if (!client->respondsTo(selector)) return nullptr;
    }
    if (!client->isMCLSupported()) return nullptr;
    std::optional<SmartChargeCallError> error;
    const std::optional<PropertyValue> available = client->availableChargeLimits(error);
    if (!available || error) return nullptr;
    auto limits = acceptedLimits(*available);
    if (!limits || !std::binary_search(limits->begin(), limits->end(), 100)) return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<PowerUIChargeBackend>(new PowerUIChargeBackend(std::move(client), std::move(*limits)));
}

PowerUIChargeBackend::PowerUIChargeBackend(std::shared_ptr<SmartChargeClient> client, std::vector<std::int64_t> limits)
    : client_(std::move(client)), limits_(std::move(limits)) {
    log_.notice("PowerUI native charge backend ready — limits={}", bracketedList(limits_));
}

std::int64_t PowerUIChargeBackend::snapped(std::int64_t percent) const {
    // Clamps the ends only. With limits 80, 90, 100, a request for 70 gives 80 and 120 gives 100,
    // but 83 stays 83 and it is left to the client to accept or refuse it.
    return std::min<std::int64_t>(std::max(percent, lowestAcceptedLimit()), 100);
}

bool PowerUIChargeBackend::setLimit(std::int64_t percent) {
    const std::int64_t target = snapped(percent);
    // A request for 120 snaps to 100 and goes out as 0; 85 goes out as 85 if the lowest limit is
    // 80. The target is at least 1 here, so 0 can only mean 100.
    const auto raw = static_cast<std::uint32_t>(target == 100 ? 0 : target);
    std::optional<SmartChargeCallError> error;
    const bool accepted = client_->setMCLLimit(raw, error);
    // The error is checked before the result, so a failed call is reported as such and not as a
    // rejected limit.
    if (error) throw BackendError::objcCallFailed(error->localizedDescription);
    if (!accepted) throw BackendError::rejected(target);
    const std::int64_t readback = readLimit();
    log_.notice("PowerUI setLimit({}) → snapped {} (raw={}, readback={})", percent, target, raw, readback);
    // False means the client accepted the call but reports another limit, for example 80 sent and
    // 100 read back. A failing read-back throws from readLimit() instead, although the set itself
    // was accepted.
    return readback == target;
}

std::int64_t PowerUIChargeBackend::readLimit() {
    std::optional<SmartChargeCallError> error;
    const std::uint32_t limit = client_->getMCLLimit(error);
    if (error) throw BackendError::objcCallFailed(error->localizedDescription);
    // Reverses the mapping in setLimit(); without it, setting 100 would read back as 0 and count
    // as a mismatch.
    return limit == 0 ? 100 : static_cast<std::int64_t>(limit);
}

}  // namespace pelmox
