/*
 * Converts the helper state between its struct and JSON, with dates as numbers on the wire and as
 * ISO 8601 text in the state file. One pair of functions handles the fields for both forms; the
 * wire and file functions on top choose the date form and decide how failure is reported. An
 * unencodable record becomes JSON null on the wire, while the file functions throw
 * std::invalid_argument. Decoding checks types but not ranges, so hasLimitSet tests the range
 * itself.
 */
#include "Helper/HelperState.h"

#include <cmath>
#include <stdexcept>

#include "Helper/HelperJSONFields.h"
#include "Platform/Files/BoundedJson.h"

namespace pelmox {
namespace {

using DateForm = HelperState::DateForm;

nlohmann::json dateJson(const HelperDate& date, DateForm form, std::string_view key) {
    // JSON has no NaN or infinity. The library would write such a number as null, which
    // dateFromJson refuses as not a number.
    if (!std::isfinite(date.secondsSinceReferenceDate)) {
        throw std::invalid_argument(std::string(key) + " is not a finite date");
    }
    if (form == DateForm::referenceSeconds) return date.secondsSinceReferenceDate;
    const auto text = date.iso8601();
    if (!text) throw std::invalid_argument(std::string(key) + " cannot be written as an ISO 8601 date");
    return *text;
}

// The key serves only the error message. Each form accepts just its own type, so a numeric date in
// a state file is refused, as is text on the wire. Integers and fractions both count as numbers.
HelperDate dateFromJson(const nlohmann::json& value, DateForm form, std::string_view key) {
    if (form == DateForm::referenceSeconds) {
        if (!value.is_number()) throw std::invalid_argument(std::string(key) + " is not a number");
        return HelperDate{value.get<double>()};
    }
    if (!value.is_string()) throw std::invalid_argument(std::string(key) + " is not a string");
    const auto date = HelperDate::fromISO8601(value.get_ref<const std::string&>());
    if (!date) throw std::invalid_argument(std::string(key) + " is not an ISO 8601 date");
    return *date;
}

// An absent key and an explicit null both mean no value. A present value of the wrong type throws
// instead of being dropped.
std::optional<HelperDate> optionalDate(const nlohmann::json& json, std::string_view key, DateForm form) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return dateFromJson(*found, form, key);
}

}  // namespace

// Both conditions matter, because a decoded record may carry the flag with any integer. The
// default 80 without the flag is not a limit, and neither is 150 with it.
bool HelperState::hasLimitSet() const {
    return chargeLimitSet && chargeLimit >= 20 && chargeLimit <= 100;
}

nlohmann::json HelperState::toJson(DateForm form) const {
    nlohmann::json json = {
        {"chargeLimit", chargeLimit},
        {"sailingBand", sailingBand},
        {"forceDischargeActive", forceDischargeActive},
        {"heatPauseActive", heatPauseActive},
        {"lastWriteAt", dateJson(lastWriteAt, form, "lastWriteAt")},
        {"chargeLimitSet", chargeLimitSet},
        {"lastWriteVerified", lastWriteVerified},
        {"topUpActive", topUpActive},
        {"sleepDisabledByPelmox", sleepDisabledByPelmox},
    };
    // Optional fields without a value are left out rather than written as null; the reader treats
    // an absent key as no value.
    if (lastDischargeAbortReason) json["lastDischargeAbortReason"] = *lastDischargeAbortReason;
    if (lastDischargeAbortAt) json["lastDischargeAbortAt"] = dateJson(*lastDischargeAbortAt, form, "lastDischargeAbortAt");
    if (helperVersion) json["helperVersion"] = *helperVersion;
    return json;
}

HelperState HelperState::fromJson(const nlohmann::json& json, DateForm form) {
    if (!json.is_object()) throw std::invalid_argument("helper state is not a JSON object");
    HelperState state;
    state.chargeLimit = helperjson::requiredInteger(json, "chargeLimit");
    state.sailingBand = helperjson::requiredInteger(json, "sailingBand");
    state.forceDischargeActive = helperjson::requiredBool(json, "forceDischargeActive");
    state.heatPauseActive = helperjson::requiredBool(json, "heatPauseActive");
    state.lastWriteAt = dateFromJson(helperjson::requiredMember(json, "lastWriteAt"), form, "lastWriteAt");
    // Relies on lastWriteAt having been decoded just above. When the key is absent, a record with
    // a real write date counts as having a limit set, and one with the distant past does not.
    state.chargeLimitSet =
        helperjson::optionalBool(json, "chargeLimitSet").value_or(!state.lastWriteAt.isDistantPast());
    state.lastWriteVerified = helperjson::optionalBool(json, "lastWriteVerified").value_or(true);
    state.lastDischargeAbortReason = helperjson::optionalString(json, "lastDischargeAbortReason");
    state.lastDischargeAbortAt = optionalDate(json, "lastDischargeAbortAt", form);
    state.topUpActive = helperjson::optionalBool(json, "topUpActive").value_or(false);
    state.sleepDisabledByPelmox = helperjson::optionalBool(json, "sleepDisabledByPelmox").value_or(false);
    state.helperVersion = helperjson::optionalString(json, "helperVersion");
    return state;
}

nlohmann::json HelperState::wireJson() const {
    try {
        nlohmann::json json = toJson(DateForm::referenceSeconds);
        // Building the object catches dates that cannot be written; this check covers the finished
        // document. Either failure yields null, so the caller gets a value to send instead of an
        // exception.
        return helperjson::isEncodable(json) ? json : nlohmann::json();
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
}

std::string HelperState::fileText() const {
    try {
        // Dumping throws the library's own exception type, for instance on a string that is not
        // valid UTF-8, and the handler translates it. A std::invalid_argument from toJson is not
        // of that type and passes through unchanged.
        return toJson(DateForm::iso8601).dump(2);
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(std::string("helper state cannot be encoded: ") + error.what());
    }
}

HelperState HelperState::fromFileText(std::string_view text) {
    const auto parsed = BoundedJson::parse(text);
    // Stops before fromJson, so text that did not parse is reported with the parser's description
    // and not as a missing member.
    if (!parsed.parsed()) throw std::invalid_argument("state file is " + parsed.problem);
    return fromJson(parsed.document, DateForm::iso8601);
}

}  // namespace pelmox
