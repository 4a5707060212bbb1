#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Helper/HelperDate.h"

namespace pelmox {

// The helper daemon's whole persistent and reportable state. A plain value shared by the
// daemon (which keeps it under its state lock and in its state file) and the application
// (which decodes it from the getState reply). JSON keys are the field names.
struct HelperState {
    std::int64_t chargeLimit = 80;  // percent; commands accept 20...100
    std::int64_t sailingBand = 5;   // percentage points below the limit
    bool forceDischargeActive = false;
    bool heatPauseActive = false;
    HelperDate lastWriteAt = HelperDate::distantPast();  // distant past: no limit ever set
    bool lastWriteVerified = true;
    std::optional<std::string> lastDischargeAbortReason;
    std::optional<HelperDate> lastDischargeAbortAt;
    bool topUpActive = false;
    bool sleepDisabledByPelmox = false;
    std::optional<std::string> helperVersion;
    // A client set chargeLimit and did not clear it since. Without it the stored number is only
    // a default (or what a cleared limit was) and nothing is enforced. A record that lacks the
    // key (written by an older daemon) decodes it as lastWriteAt not the distant past.
    bool chargeLimitSet = false;

    // The defaults, used when no state file can be read.
    static HelperState empty() { return HelperState{}; }

    // A limit counts as set when chargeLimitSet holds and it lies in 20...100.
    bool hasLimitSet() const;

    // How dates are written: the wire form uses seconds since 2001-01-01 UTC as a JSON number,
    // the state file ISO 8601 text.
    enum class DateForm { referenceSeconds, iso8601 };

    // Every non-optional field, and each optional one that has a value. Throws
    // std::invalid_argument when a date cannot be written in `form` (not finite, or a year
    // outside 0000...9999 in ISO form).
    nlohmann::json toJson(DateForm form) const;
    // Requires chargeLimit, sailingBand, forceDischargeActive, heatPauseActive, lastWriteAt;
    // the rest default when absent (chargeLimitSet as described above). Unknown keys are ignored; nothing is range-checked. Throws
    // std::invalid_argument naming the member that is missing or mistyped.
    static HelperState fromJson(const nlohmann::json& json, DateForm form);

    // The getState reply value: the wire-form object, or null when the record cannot be
    // encoded (the "empty data" of the protocol).
    nlohmann::json wireJson() const;

    // The state file's text: pretty-printed, keys sorted, ISO 8601 dates. Throws
    // std::invalid_argument when the record cannot be encoded.
    std::string fileText() const;
    // Throws std::invalid_argument when `text` is not JSON or not a decodable record.
    static HelperState fromFileText(std::string_view text);

    bool operator==(const HelperState&) const = default;
};

}  // namespace pelmox
