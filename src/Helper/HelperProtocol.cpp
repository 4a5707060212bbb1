/*
 * Translates requests, replies and errors between their structs and the JSON objects sent over the
 * helper socket. One constant table drives both directions: it gives each method its wire name,
 * the argument to write or read, and the shape of its reply. A request is decoded id first, then
 * method, then argument, so that later failures can still be answered. A reply doesn't name its
 * method, so the caller supplies it when decoding. Invalid input is reported by exceptions
 * throughout.
 */
#include "Helper/HelperProtocol.h"

#include "Helper/HelperJSONFields.h"

namespace pelmox {
namespace {

using Arg = HelperArgument;
using Reply = HelperReplyKind;

// Rows must stand in the order of the HelperMethod enumerators, because helperMethodInfo uses the
// enum value as the index. A new method therefore needs its enumerator and its row at the same
// position, and the array size raised here and in helperMethods.
constexpr std::array<HelperMethodInfo, 12> methodTable{{
    {HelperMethod::ping, "ping", "pingWithReply:", Arg::none, "", Reply::processID},
    {HelperMethod::capabilities, "capabilities", "capabilitiesWithReply:", Arg::none, "", Reply::data},
    {HelperMethod::setChargeLimit, "setChargeLimit", "setChargeLimit:reply:", Arg::percent, "limit", Reply::success},
    {HelperMethod::clearChargeLimit, "clearChargeLimit", "clearChargeLimitWithReply:", Arg::none, "", Reply::success},
    {HelperMethod::forceDischarge, "forceDischarge", "forceDischarge:reply:", Arg::flag, "enabled", Reply::success},
    {HelperMethod::setClamshellKeepAwake, "setClamshellKeepAwake", "setClamshellKeepAwake:reply:", Arg::flag, "armed",
     Reply::success},
    {HelperMethod::releaseLimitUntilFullThenRestore, "releaseLimitUntilFullThenRestore",
     "releaseLimitUntilFullThenRestoreWithReply:", Arg::none, "", Reply::success},
    {HelperMethod::cancelTopUp, "cancelTopUp", "cancelTopUpWithReply:", Arg::none, "", Reply::success},
    {HelperMethod::getState, "getState", "getStateWithReply:", Arg::none, "", Reply::data},
    {HelperMethod::resetAllSMCKeys, "resetAllSMCKeys", "resetAllSMCKeysWithReply:", Arg::none, "", Reply::success},
    {HelperMethod::quit, "quit", "quit", Arg::none, "", Reply::none},
    {HelperMethod::setSailingBand, "setSailingBand", "setSailingBand:reply:", Arg::percent, "band", Reply::success},
}};

// Stricter than the integer readers for other members: a number written as 7.0 is a float in the
// JSON library and gives no id. Non-negative literals parse as unsigned; the signed branch serves
// values built from signed integers in code.
std::optional<std::uint64_t> usableID(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto found = json.find("id");
    if (found == json.end()) return std::nullopt;
    if (found->is_number_unsigned() && found->get<std::uint64_t>() <= helperMaxRequestID) {
        return found->get<std::uint64_t>();
    }
    if (found->is_number_integer()) {
        const std::int64_t value = found->get<std::int64_t>();
        if (value >= 0 && static_cast<std::uint64_t>(value) <= helperMaxRequestID) {
            return static_cast<std::uint64_t>(value);
        }
    }
    return std::nullopt;
}

void readArgument(const nlohmann::json& args, const HelperMethodInfo& info, HelperRequest& request) {
    const std::string key(info.argumentName);
    if (info.argument == Arg::percent) {
        const std::int64_t limit = helperjson::requiredInteger(args, key);
        // The check must precede the narrowing cast, which would turn 256 into 0. Only the byte
        // range is enforced at this point: 150 decodes, although the argument kind is called
        // percent.
        if (limit < 0 || limit > 255) throw std::invalid_argument(key + " is not an unsigned 8-bit integer");
        request.percent = static_cast<std::uint8_t>(limit);
    } else if (info.argument == Arg::flag) {
        request.flag = helperjson::requiredBool(args, key);
    }
}

}  // namespace

nlohmann::json HelperErrorInfo::toJson() const {
    nlohmann::json json = {{"domain", domain}, {"code", code}, {"message", message}};
    // Leaving the member out when there is no result byte matches fromJson, which reads an absent
    // or null member as no value.
    if (smcResult) json["smcResult"] = *smcResult;
    return json;
}

HelperErrorInfo HelperErrorInfo::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("error is not a JSON object");
    HelperErrorInfo error;
    error.domain = helperjson::requiredString(json, "domain");
    const std::int64_t code = helperjson::requiredInteger(json, "code");
    // Read as 64 bits and checked before the cast, so an oversized code is refused, not cut down
    // to a different one.
    if (code < INT32_MIN || code > INT32_MAX) throw std::invalid_argument("code is out of range");
    error.code = static_cast<int>(code);
    error.message = helperjson::requiredString(json, "message");
    if (const auto found = json.find("smcResult"); found != json.end() && !found->is_null()) {
        const std::int64_t result = helperjson::integerValue(*found, "smcResult");
        if (result < 0 || result > 255) throw std::invalid_argument("smcResult is out of range");
        error.smcResult = static_cast<std::uint8_t>(result);
    }
    return error;
}

const std::array<HelperMethodInfo, 12>& helperMethods() { return methodTable; }

const HelperMethodInfo& helperMethodInfo(HelperMethod method) {
    return methodTable[static_cast<std::size_t>(method)];
}

// Matches the exact, case-sensitive wire name. The pointer refers to the constant table, so it
// stays valid for the whole run; null means the name is unknown.
const HelperMethodInfo* findHelperMethod(std::string_view name) {
    for (const auto& info : methodTable) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

nlohmann::json HelperRequest::toJson() const {
    const HelperMethodInfo& info = helperMethodInfo(method);
    // Starting from an empty object makes `args` present even for methods without an argument: a
    // ping is sent with "args": {}.
    nlohmann::json args = nlohmann::json::object();
    if (info.argument == Arg::percent) args[std::string(info.argumentName)] = percent;
    if (info.argument == Arg::flag) args[std::string(info.argumentName)] = flag;
    return {{"id", id}, {"method", std::string(info.name)}, {"args", std::move(args)}};
}

HelperRequest decodeHelperRequest(const nlohmann::json& json) {
    if (!json.is_object()) throw HelperRequestError(std::nullopt, "request is not a JSON object");
    // The id is settled before anything else is examined, because each error thrown after this
    // point carries it back to the sender.
    const auto id = usableID(json);
    if (!id) throw HelperRequestError(std::nullopt, "id is missing or not an integer in 0...2^53-1");
    HelperRequest request;
    request.id = *id;
    // The field readers know nothing of requests and throw plain std::invalid_argument; the
    // handler below adds the id to whichever message they produced.
    try {
        const std::string name = helperjson::requiredString(json, "method");
        const HelperMethodInfo* info = findHelperMethod(name);
        if (info == nullptr) throw std::invalid_argument("method \"" + name + "\" is unknown");
        request.method = info->method;
        const auto args = json.find("args");
        const bool hasArgs = args != json.end() && !args->is_null();
        if (hasArgs && !args->is_object()) throw std::invalid_argument("args is not a JSON object");
        // Absent or null args are replaced by an empty object, so setChargeLimit without them
        // fails with "limit is missing". For methods without an argument the contents of args are
        // ignored, though a non-object was already refused above.
        if (info->argument != Arg::none) readArgument(hasArgs ? *args : nlohmann::json::object(), *info, request);
    } catch (const std::invalid_argument& error) {
        throw HelperRequestError(id, error.what());
    }
    return request;
}

HelperReply HelperReply::pid(std::uint64_t id, std::uint64_t processID) {
    HelperReply reply;
    reply.id = id;
    reply.kind = Reply::processID;
    reply.processID = processID;
    return reply;
}

HelperReply HelperReply::withData(std::uint64_t id, nlohmann::json data) {
    HelperReply reply;
    reply.id = id;
    reply.kind = Reply::data;
    // Anything but an object is stored as null, so a data reply carries either a record or the
    // empty form and nothing else.
    reply.data = data.is_object() ? std::move(data) : nlohmann::json();
    return reply;
}

// Relies on the default kind, which is already success; failed does the same and also keeps the
// default success value of false.
HelperReply HelperReply::succeeded(std::uint64_t id) {
    HelperReply reply;
    reply.id = id;
    reply.success = true;
    return reply;
}

HelperReply HelperReply::failed(std::uint64_t id, HelperErrorInfo error) {
    HelperReply reply;
    reply.id = id;
    reply.error = std::move(error);
    return reply;
}

HelperReply HelperReply::rejected(const HelperRequestError& error) {
    // An error without an id falls back to 0, which is itself a valid request id, so callers
    // should use this only when the error has one.
    return failed(error.id.value_or(0), {std::string(PelmoxHelperError::domain), PelmoxHelperError::codeOutOfRange,
                                         error.what(), std::nullopt});
}

nlohmann::json HelperReply::toJson() const {
    nlohmann::json json = {{"id", id}};
    switch (kind) {
        case Reply::processID: json["pid"] = processID; break;
        case Reply::data: json["data"] = data; break;
        case Reply::success:
            json["success"] = success;
            // The error is written only beside success false. A failure without an error encodes
            // as a bare false, which decodeHelperReply refuses, so a failed reply needs its error
            // set.
            if (!success && error) json["error"] = error->toJson();
            break;
        case Reply::none: break;
    }
    return json;
}

std::optional<std::uint64_t> helperReplyID(const nlohmann::json& json) { return usableID(json); }

HelperReply decodeHelperReply(const nlohmann::json& json, HelperMethod method) {
    if (!json.is_object()) throw std::invalid_argument("reply is not a JSON object");
    const auto id = usableID(json);
    if (!id) throw std::invalid_argument("id is missing or not an integer in 0...2^53-1");
    const auto error = json.find("error");
    // Checked before the method's own reply shape, so a getState request can be answered with an
    // error in place of data. The success member must then be present and false.
    if (error != json.end() && !error->is_null()) {
        if (helperjson::requiredBool(json, "success")) throw std::invalid_argument("error comes with success true");
        return HelperReply::failed(*id, HelperErrorInfo::fromJson(*error));
    }
    switch (helperMethodInfo(method).reply) {
        case Reply::processID: {
            const std::int64_t pid = helperjson::requiredInteger(json, "pid");
            if (pid < 0) throw std::invalid_argument("pid is negative");
            return HelperReply::pid(*id, static_cast<std::uint64_t>(pid));
        }
        case Reply::data: {
            const auto data = json.find("data");
            // An absent member is a malformed reply, whereas an explicit null is the valid "empty
            // data" answer and is passed on.
            if (data == json.end()) throw std::invalid_argument("data is missing");
            if (!data->is_object() && !data->is_null()) throw std::invalid_argument("data is not a JSON object");
            return HelperReply::withData(*id, *data);
        }
        case Reply::success:
            // False can only arrive here without an error, since failures that carry one have
            // returned above.
            if (!helperjson::requiredBool(json, "success")) throw std::invalid_argument("success false without error");
            return HelperReply::succeeded(*id);
        case Reply::none: break;
    }
    // Reached for quit, which expects no reply, so a well-formed object with an id but no error
    // still ends in an exception.
    throw std::invalid_argument("method " + std::string(helperMethodInfo(method).name) + " has no reply");
}

}  // namespace pelmox
