#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmox {

// What the application and the helper daemon agree on byte for byte: the service names, the
// error domain and codes, the twelve methods and their JSON form on the helper socket.
// docs/helper-protocol.md describes the wire format for clients written in other languages.

inline constexpr std::string_view PelmoxHelperMachServiceName = "com.pelmox.app.helper";
inline constexpr std::string_view PelmoxHelperBundleIdentifier = "com.pelmox.app.helper";
inline constexpr std::string_view PelmoxAppBundleIdentifier = "com.pelmox.app";

struct PelmoxHelperError {
    PelmoxHelperError() = delete;

    static constexpr std::string_view domain = "PelmoxHelperError";
    static constexpr int codeOutOfRange = 400;             // bad argument or refused precondition
    static constexpr int codeSMCWriteFailed = 500;         // SMC or native-backend write failed
    static constexpr int codePMAssertionFailed = 501;      // the SleepDisabled setting was refused
    static constexpr int codeUnsupportedCapability = 503;  // not supported or unsafe now
};

// An error as a reply carries it.
struct HelperErrorInfo {
    std::string domain{PelmoxHelperError::domain};
    int code = PelmoxHelperError::codeSMCWriteFailed;
    std::string message;
    std::optional<std::uint8_t> smcResult;  // the SMC's result byte of a failed SMC write

    nlohmann::json toJson() const;
    // Throws std::invalid_argument naming the member that is wrong.
    static HelperErrorInfo fromJson(const nlohmann::json& json);

    bool operator==(const HelperErrorInfo&) const = default;
};

enum class HelperMethod {
    ping,
    capabilities,
    setChargeLimit,
    clearChargeLimit,
    forceDischarge,
    setClamshellKeepAwake,
    releaseLimitUntilFullThenRestore,
    cancelTopUp,
    getState,
    resetAllSMCKeys,
    quit,
    // Added after the first eleven, so a daemon that predates it answers "unknown method" (400).
    setSailingBand,
};

enum class HelperArgument { none, percent, flag };
// processID: {"pid": n}; data: {"data": record or null}; success: {"success": b[, "error"]};
// none: no reply at all.
enum class HelperReplyKind { processID, data, success, none };

struct HelperMethodInfo {
    HelperMethod method;
    std::string_view name;          // the wire name, e.g. "setChargeLimit"
    std::string_view selector;      // the interface selector, e.g. "setChargeLimit:reply:"
    HelperArgument argument;
    std::string_view argumentName;  // member of "args", empty when there is no argument
    HelperReplyKind reply;
};

// The twelve methods, in interface order.
const std::array<HelperMethodInfo, 12>& helperMethods();
const HelperMethodInfo& helperMethodInfo(HelperMethod method);
const HelperMethodInfo* findHelperMethod(std::string_view name);

// Request ids are integers 0 ... 2^53-1, so that every JSON implementation holds them exactly.
inline constexpr std::uint64_t helperMaxRequestID = (std::uint64_t{1} << 53) - 1;

struct HelperRequest {
    std::uint64_t id = 0;
    HelperMethod method = HelperMethod::ping;
    std::uint8_t percent = 0;  // setChargeLimit's "limit", setSailingBand's "band"
    bool flag = false;         // forceDischarge's "enabled", setClamshellKeepAwake's "armed"

    nlohmann::json toJson() const;
    bool operator==(const HelperRequest&) const = default;
};

// A request that cannot be decoded. With an `id` the peer gets an error reply (code 400);
// without one the request cannot be answered and the connection is closed.
class HelperRequestError : public std::invalid_argument {
public:
    HelperRequestError(std::optional<std::uint64_t> id, const std::string& message)
        : std::invalid_argument(message), id(id) {}

    std::optional<std::uint64_t> id;
};

// Throws HelperRequestError.
HelperRequest decodeHelperRequest(const nlohmann::json& json);

struct HelperReply {
    std::uint64_t id = 0;
    HelperReplyKind kind = HelperReplyKind::success;
    std::uint64_t processID = 0;           // processID replies
    nlohmann::json data;                   // data replies: the record's object, null for "empty data"
    bool success = false;                  // success replies
    std::optional<HelperErrorInfo> error;  // success replies with success false

    static HelperReply pid(std::uint64_t id, std::uint64_t processID);
    static HelperReply withData(std::uint64_t id, nlohmann::json data);
    static HelperReply succeeded(std::uint64_t id);
    static HelperReply failed(std::uint64_t id, HelperErrorInfo error);
    // The reply to an undecodable request that carried an id.
    static HelperReply rejected(const HelperRequestError& error);

    nlohmann::json toJson() const;
    bool operator==(const HelperReply&) const = default;
};

// The id of a reply, to match it with its request; no value when it has none.
std::optional<std::uint64_t> helperReplyID(const nlohmann::json& json);
// Decodes a reply to a request of `method`. A failure reply (success false with an error) is
// accepted for every method, since undecodable requests are answered that way. Throws
// std::invalid_argument naming the member that is wrong.
HelperReply decodeHelperReply(const nlohmann::json& json, HelperMethod method);

}  // namespace pelmox
