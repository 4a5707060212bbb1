#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Helper/HelperProtocol.h"

namespace pelmox {

// The answer to a command that succeeds or fails: success true comes without an error; success
// false with one, except when the helper was already gone when the queued work ran.
using HelperSuccessReply = std::function<void(bool success, std::optional<HelperErrorInfo> error)>;

// An error of the helper's own domain.
inline HelperErrorInfo helperError(int code, std::string message) {
    HelperErrorInfo error;
    error.code = code;
    error.message = std::move(message);
    return error;
}

}  // namespace pelmox
