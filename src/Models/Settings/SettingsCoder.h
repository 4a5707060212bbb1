#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Something the coder had to leave out or replace. `field` is the coding path
// ("lowPowerRules[2].kind"); `reason` says why, quoting the stored value where it helps.
struct SettingsProblem {
    std::string field;
    std::string reason;
};

struct SettingsDecoding {
    PelmoxSettings settings;
    std::vector<SettingsProblem> problems;
};

struct SettingsEncoding {
    nlohmann::json object;
    std::vector<SettingsProblem> problems;
};

// JSON form of PelmoxSettings. Pure; logs nothing (the caller logs the problems).
class SettingsCoder {
public:
    // Reads what it can so a damaged record loses as little as possible: a missing key keeps
    // that field's default silently; a null, a wrong type, a fraction in an integer field or an
    // unknown enumeration string keeps the default and is reported (so an unknown "menuBarMode"
    // reads as wattage); an element of a list or map of records that fails is dropped and
    // reported, the others kept; so is an entry of the dashboard's card order and tiers and of a
    // preset's card order and tiers that is not a string. Unknown keys are ignored. Presets
    // missing "id" or "createdAt" get a fresh identifier or `now`.
    // Throws DecodingError only when `object` is not a JSON object.
    static SettingsDecoding decode(const nlohmann::json& object, WallTime now);

    // One key per field; optional fields only when present. Never writes a non-finite number: a
    // top-level double or a rule's temperature gets its default, a card position or a place
    // rule holding one is left out; each such case is reported.
    static SettingsEncoding encode(const PelmoxSettings& settings);
};

}  // namespace pelmox
