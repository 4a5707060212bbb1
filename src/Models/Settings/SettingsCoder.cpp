/*
 * Converts the settings record to and from a JSON object, one key per field, collecting problems
 * along the way. Decoding starts from a default record and lets three read functions overwrite the
 * fields that are present and valid. Encoding starts from an empty object and lets three matching
 * write functions fill it. Each direction passes one helper through its three functions, so
 * problems gather in a single list in the order the fields are handled. A key's spelling is the
 * stored format and has to be the same in the read and the write function.
 */
#include "Models/Settings/SettingsCoder.h"

#include <cmath>
#include <string_view>
#include <type_traits>

#include "Models/JSONCoding.h"
#include "Models/RawValueEnum.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

// Goes through a list because JSON has no set type. Duplicates collapse and the stored order is
// lost: ["b", "a", "b"] becomes {a, b}.
std::set<std::string> decodeStringSet(const json& value) {
    const std::vector<std::string> list = decodeStringList(value);
    return {list.begin(), list.end()};
}

// Reads one field at a time into a record that already holds the defaults, so a field that
// fails keeps its default and the failure becomes a problem instead of losing the record.
class FieldReader {
public:
    // Keeps references only, so the JSON object and the problem list must both outlive the reader.
    FieldReader(const json& object, std::vector<SettingsProblem>& problems)
        : object_(object), problems_(problems) {}

    template <typename T, typename Decode>
    void field(std::string_view key, T& target, Decode&& decode) {
        const auto found = object_.find(key);
        // A missing key is not a problem: the target keeps its value and nothing is reported. A
        // null is present, so it goes on to the decoder.
        if (found == object_.end()) return;
        try {
            // The assignment happens only after the decoder has returned, so a DecodingError
            // leaves the target as it was. Other exception types are not caught and end the whole
            // decoding.
            target = decode(*found);
        } catch (const DecodingError& error) {
            report(error.underKey(key));
        }
    }

    template <typename T, typename Decode>
    void optionalField(std::string_view key, std::optional<T>& target, Decode&& decode) {
        const auto found = object_.find(key);
        // Unlike field(), treats a stored null like a missing key, so neither is reported.
        if (found == object_.end() || found->is_null()) return;
        try {
            target = decode(*found);
        } catch (const DecodingError& error) {
            report(error.underKey(key));
        }
    }

    // A list of records: a bad element is dropped, the rest kept in order. A decoder that takes
    // a list of dropped parts keeps its element and has each part reported.
    template <typename T, typename Decode>
    void recordList(std::string_view key, std::vector<T>& target, Decode&& decode) {
        const auto found = object_.find(key);
        if (found == object_.end()) return;
        // A value that is not an array is reported once and the target keeps its default list.
        if (!holds(key, *found, requireArray)) return;
        // Elements gather here first and replace the target as a whole at the end. An empty array,
        // or one whose elements all fail, therefore gives an empty list and not the default.
        std::vector<T> kept;
        for (std::size_t i = 0; i < found->size(); ++i) {
            try {
                // Chosen at compile time from the decoder's signature: one that accepts a second
                // argument for dropped parts gets a fresh list per element, the others get the
                // element alone.
                if constexpr (std::is_invocable_v<Decode&, const json&, std::vector<DecodingError>&>) {
                    std::vector<DecodingError> dropped;
                    kept.push_back(decode((*found)[i], dropped));
                    // The element is already kept at this point, so these reports cost only its
                    // parts. If the decoder throws instead, `dropped` goes out of scope unreported
                    // and only the thrown error is recorded.
                    for (const DecodingError& part : dropped) report(part.atIndex(i).underKey(key));
                } else {
                    kept.push_back(decode((*found)[i]));
                }
            } catch (const DecodingError& error) {
                // The path is built from the inside out, index first and then key. An error at
                // "kind" in element 2 of "lowPowerRules" becomes "lowPowerRules[2].kind". The
                // index is the one in the stored array, whatever was dropped before it.
                report(error.atIndex(i).underKey(key));
            }
        }
        target = std::move(kept);
    }

    // A map of records keyed by card identifier: a bad entry is dropped, the rest kept.
    template <typename T, typename Decode>
    void recordMap(std::string_view key, std::map<std::string, T>& target, Decode&& decode) {
        const auto found = object_.find(key);
        if (found == object_.end()) return;
        if (!holds(key, *found, requireObject)) return;
        // As with lists, the entries that decode replace the whole default map and are not merged
        // into it. An empty object clears the map.
        std::map<std::string, T> kept;
        for (const auto& [name, element] : found->items()) {
            try {
                kept.emplace(name, decode(element));
            } catch (const DecodingError& error) {
                // The entry's name goes on before the map's key, so the path reads key first, then
                // name.
                report(error.underKey(name).underKey(key));
            }
        }
        target = std::move(kept);
    }

private:
    // Whether `value` passes `check`; reports the mismatch under `key` when not.
    bool holds(std::string_view key, const json& value, void (*check)(const json&)) {
        // Turns a check that throws into a yes or no, so the caller can leave its target untouched
        // and carry on with the next field.
        try {
            check(value);
            return true;
        } catch (const DecodingError& error) {
            report(error.underKey(key));
            return false;
        }
    }

    void report(const DecodingError& error) {
        problems_.push_back({error.codingPath(), error.description()});
    }

    const json& object_;
    std::vector<SettingsProblem>& problems_;
};

void readGeneral(FieldReader& in, PelmoxSettings& s) {
    in.field("pollingInterval", s.pollingInterval, decodeDouble);
    in.field("idlePollingInterval", s.idlePollingInterval, decodeDouble);
    in.field("launchAtLogin", s.launchAtLogin, decodeBool);
    in.field("showInDock", s.showInDock, decodeBool);
    in.field("showInMenuBar", s.showInMenuBar, decodeBool);
    in.field("openDashboardOnLaunch", s.openDashboardOnLaunch, decodeBool);
    // The enumeration type given to decodeRawValue has to be that of the target field. A stored
    // string that matches none of its raw values leaves the default in place.
    in.field("appearanceMode", s.appearanceMode, decodeRawValue<AppearanceMode>);
    in.field("colorBlindMode", s.colorBlindMode, decodeRawValue<ColorBlindMode>);
    in.field("temperatureUnit", s.temperatureUnit, decodeRawValue<TemperatureUnit>);
    in.field("textScale", s.textScale, decodeRawValue<TextScale>);
    in.field("showContainerBorders", s.showContainerBorders, decodeBool);
    in.field("chartSmoothing", s.chartSmoothing, decodeBool);
    in.field("chartStackedComponents", s.chartStackedComponents, decodeBool);
    in.optionalField("showIdleTimeOnGraphsStored", s.showIdleTimeOnGraphsStored, decodeBool);
    in.optionalField("experimentalClamshellDischargeStored", s.experimentalClamshellDischargeStored,
                     decodeBool);
    in.field("menuBarMode", s.menuBarMode, decodeRawValue<MenuBarMode>);
    in.field("menuBarColorEnabled", s.menuBarColorEnabled, decodeBool);
    // Decoded as one value, so a failure inside the list keeps the whole default order. The
    // dashboard's card order goes through recordList instead and loses only the bad entry.
    in.field("popoverSectionOrder", s.popoverSectionOrder, decodeStringList);
    in.field("collapsedSections", s.collapsedSections, decodeStringSet);
    in.field("historyTimeScale", s.historyTimeScale, decodeRawValue<HistoryTimeScale>);
}

void readInsightsAndLayout(FieldReader& in, PelmoxSettings& s, WallTime now) {
    in.field("showCarbonFootprint", s.showCarbonFootprint, decodeBool);
    in.field("carbonRegion", s.carbonRegion, decodeRawValue<CarbonRegion>);
    in.field("calendarPredictionEnabled", s.calendarPredictionEnabled, decodeBool);
    in.recordList("customAlertThresholds", s.customAlertThresholds, CustomAlert::fromJSON);
    in.recordList("lowPowerRules", s.lowPowerRules, LowPowerRule::fromJSON);
    in.field("showHabitScore", s.showHabitScore, decodeBool);
    // The layout is the person's own work: one bad entry costs that entry alone.
    in.recordList("dashboardCardOrder", s.dashboardCardOrder, decodeString);
    in.recordMap("dashboardCardPositions", s.dashboardCardPositions, CardPosition::fromJSON);
    in.recordMap("dashboardCardTiers", s.dashboardCardTiers, decodeString);
    // The second parameter makes recordList hand over its list of dropped parts, so a preset can
    // survive with some of its parts gone. `now` is captured by value, so presets in one load that
    // need a creation date share the same one.
    in.recordList("dashboardPresets", s.dashboardPresets, [now](const json& v, std::vector<DecodingError>& dropped) {
        return DashboardPreset::fromJSON(v, now, dropped);
    });
    in.optionalField("activePresetId", s.activePresetId, decodeUUID);
    in.field("dataRetentionDays", s.dataRetentionDays, decodeInt64);
    in.field("processEnergySamplingInterval", s.processEnergySamplingInterval, decodeDouble);
    in.field("processWattageThreshold", s.processWattageThreshold, decodeDouble);
}

void readAppState(FieldReader& in, PelmoxSettings& s) {
    in.field("hasCompletedOnboarding", s.hasCompletedOnboarding, decodeBool);
    in.field("calibrationToastEnabled", s.calibrationToastEnabled, decodeBool);
    in.field("chargeLimitCardShowConflicts", s.chargeLimitCardShowConflicts, decodeBool);
    in.optionalField("chargeLimitLastBreadcrumbShownAt", s.chargeLimitLastBreadcrumbShownAt,
                     decodeDate);
    in.optionalField("calibrationToastLastFiredAt", s.calibrationToastLastFiredAt, decodeDate);
    in.field("batteryControlEnabled", s.batteryControlEnabled, decodeBool);
    in.field("batteryControlSailingBand", s.batteryControlSailingBand, decodeInt64);
    in.field("heatProtectionThresholdC", s.heatProtectionThresholdC, decodeInt64);
    in.field("heatProtectionHysteresisC", s.heatProtectionHysteresisC, decodeInt64);
    // A rule that fails to decode is dropped here. topOffRulesJSON() applies validation before
    // writing, so such a rule is not stored in the first place.
    in.recordList("smartTopOffRules", s.smartTopOffRules, TopOffRule::fromJSON);
    in.field("userHasApprovedHelperBefore", s.userHasApprovedHelperBefore, decodeBool);
    in.optionalField("helperBundleCDHashAtLastConnect", s.helperBundleCDHashAtLastConnect,
                     decodeString);
    in.optionalField("chargeLimitAdvancedCTADismissedAt", s.chargeLimitAdvancedCTADismissedAt,
                     decodeDate);
}

// Writers. Each top-level double goes through `finite`, so a non-finite value is replaced by
// the field's default and reported rather than making the whole record unwritable.
class FieldWriter {
public:
    explicit FieldWriter(std::vector<SettingsProblem>& problems) : problems_(problems) {}

    double finite(std::string_view key, double value, double fallback) {
        // NaN and both infinities fail this test. The fallback is returned unchecked, so callers
        // pass a finite one.
        if (std::isfinite(value)) return value;
        problems_.push_back({std::string(key), "non-finite number replaced by its default"});
        return fallback;
    }

    void leftOut(std::string field, std::string_view why) {
        problems_.push_back({std::move(field), std::string(why)});
    }

private:
    std::vector<SettingsProblem>& problems_;
};

json positionsJSON(const std::map<std::string, CardPosition>& positions, std::string_view key,
                   FieldWriter& out) {
    // Starts as an object because a default-constructed json is null. An empty map is then written
    // as {}, which recordMap accepts, whereas null would be reported.
    json object = json::object();
    for (const auto& [card, position] : positions) {
        if (!position.isFinite()) {
            // `key` serves only to build the reported path. For a preset's card "battery" it gives
            // "dashboardPresets[1].cardPositions.battery".
            out.leftOut(std::string(key) + "." + card,
                        "card position with a non-finite number left out");
            continue;
        }
        object[card] = position.toJSON();
    }
    return object;
}

json presetsJSON(const std::vector<DashboardPreset>& presets, FieldWriter& out) {
    json list = json::array();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const std::string path = "dashboardPresets[" + std::to_string(i) + "].cardPositions";
        json preset = presets[i].toJSON();
        // Overwrites the positions that toJSON() wrote with the filtered ones, so this line has to
        // come after it. The preset itself is kept even if all its positions are left out.
        preset["cardPositions"] = positionsJSON(presets[i].cardPositions, path, out);
        list.push_back(std::move(preset));
    }
    return list;
}

json lowPowerRulesJSON(const std::vector<LowPowerRule>& rules, FieldWriter& out) {
    json list = json::array();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // Works on a copy, so a replaced temperature affects only the JSON and the caller's
        // settings keep their value.
        LowPowerRule rule = rules[i];
        rule.temperatureThresholdC =
            out.finite("lowPowerRules[" + std::to_string(i) + "].temperatureThresholdC",
                       rule.temperatureThresholdC, LowPowerRule::defaultTemperatureThresholdC);
        list.push_back(rule.toJSON());
    }
    return list;
}

// A rule the decoder would refuse is left out: stored, it would be dropped at the next load.
json topOffRulesJSON(const std::vector<TopOffRule>& rules, FieldWriter& out) {
    json list = json::array();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // The index is the rule's place in the settings. Once a rule is left out, later ones move
        // down in the stored array: with rule 1 of three left out, rule 2 is stored at index 1.
        const std::string field = "smartTopOffRules[" + std::to_string(i) + "]";
        // Null for a rule without a geofence, which skips the coordinate test and goes straight to
        // validation.
        const auto* place = rules[i].geofence();
        if (place && !(std::isfinite(place->latitude) && std::isfinite(place->longitude) &&
                       std::isfinite(place->radiusMeters))) {
            out.leftOut(field, "place rule with a non-finite number left out");
            continue;
        }
        try {
            // validated() throws a DecodingError for a rule it refuses. Catching it inside the
            // loop costs that rule alone, and the rest are still written.
            list.push_back(rules[i].validated().toJSON());
        } catch (const DecodingError& error) {
            out.leftOut(field, "invalid rule left out: " + error.description());
        }
    }
    return list;
}

template <typename T>
json recordsJSON(const std::vector<T>& records) {
    // Starts as an array so that an empty vector is written as [] and not as null, which
    // recordList would report.
    json list = json::array();
    for (const auto& record : records) list.push_back(record.toJSON());
    return list;
}

template <typename T, typename Encode>
void putOptional(json& object, std::string_view key, const std::optional<T>& value,
                 Encode&& encode) {
    // An empty optional writes no key at all. The decoder reads a missing key as the field's
    // default, without a problem.
    if (value) object[std::string(key)] = encode(*value);
}

void writeGeneral(json& o, const PelmoxSettings& s, FieldWriter& out) {
    // A default record, built once, that supplies the fallbacks. They are the same values decode()
    // starts from, so a replaced number reads back as if the key had been missing.
    static const PelmoxSettings d;
    o["pollingInterval"] = out.finite("pollingInterval", s.pollingInterval, d.pollingInterval);
    o["idlePollingInterval"] =
        out.finite("idlePollingInterval", s.idlePollingInterval, d.idlePollingInterval);
    o["launchAtLogin"] = s.launchAtLogin;
    o["showInDock"] = s.showInDock;
    o["showInMenuBar"] = s.showInMenuBar;
    o["openDashboardOnLaunch"] = s.openDashboardOnLaunch;
    o["appearanceMode"] = encodeRawValue(s.appearanceMode);
    o["colorBlindMode"] = encodeRawValue(s.colorBlindMode);
    o["temperatureUnit"] = encodeRawValue(s.temperatureUnit);
    o["textScale"] = encodeRawValue(s.textScale);
    o["showContainerBorders"] = s.showContainerBorders;
    o["chartSmoothing"] = s.chartSmoothing;
    o["chartStackedComponents"] = s.chartStackedComponents;
    putOptional(o, "showIdleTimeOnGraphsStored", s.showIdleTimeOnGraphsStored,
                [](bool b) { return b; });
    putOptional(o, "experimentalClamshellDischargeStored", s.experimentalClamshellDischargeStored,
                [](bool b) { return b; });
    o["menuBarMode"] = encodeRawValue(s.menuBarMode);
    o["menuBarColorEnabled"] = s.menuBarColorEnabled;
    o["popoverSectionOrder"] = s.popoverSectionOrder;
    // A set is written as an array in its sorted order, so the same sections give the same JSON
    // each time. decodeStringSet() reads it back.
    o["collapsedSections"] = s.collapsedSections;
    o["historyTimeScale"] = encodeRawValue(s.historyTimeScale);
}

void writeInsightsAndLayout(json& o, const PelmoxSettings& s, FieldWriter& out) {
    static const PelmoxSettings d;
    o["showCarbonFootprint"] = s.showCarbonFootprint;
    o["carbonRegion"] = encodeRawValue(s.carbonRegion);
    o["calendarPredictionEnabled"] = s.calendarPredictionEnabled;
    o["customAlertThresholds"] = recordsJSON(s.customAlertThresholds);
    o["lowPowerRules"] = lowPowerRulesJSON(s.lowPowerRules, out);
    o["showHabitScore"] = s.showHabitScore;
    o["dashboardCardOrder"] = s.dashboardCardOrder;
    o["dashboardCardPositions"] =
        positionsJSON(s.dashboardCardPositions, "dashboardCardPositions", out);
    o["dashboardCardTiers"] = s.dashboardCardTiers;
    o["dashboardPresets"] = presetsJSON(s.dashboardPresets, out);
    putOptional(o, "activePresetId", s.activePresetId,
                [](const UUID& id) { return id.uuidString(); });
    // Integers need no finite() call; only floating-point values can be NaN or infinite.
    o["dataRetentionDays"] = s.dataRetentionDays;
    o["processEnergySamplingInterval"] =
        out.finite("processEnergySamplingInterval", s.processEnergySamplingInterval,
                   d.processEnergySamplingInterval);
    o["processWattageThreshold"] =
        out.finite("processWattageThreshold", s.processWattageThreshold, d.processWattageThreshold);
}

void writeAppState(json& o, const PelmoxSettings& s, FieldWriter& out) {
    o["hasCompletedOnboarding"] = s.hasCompletedOnboarding;
    o["calibrationToastEnabled"] = s.calibrationToastEnabled;
    o["chargeLimitCardShowConflicts"] = s.chargeLimitCardShowConflicts;
    // An empty date leaves its key out, and a present one goes through encodeDate, the counterpart
    // of the decodeDate used in readAppState().
    putOptional(o, "chargeLimitLastBreadcrumbShownAt", s.chargeLimitLastBreadcrumbShownAt,
                encodeDate);
    putOptional(o, "calibrationToastLastFiredAt", s.calibrationToastLastFiredAt, encodeDate);
    o["batteryControlEnabled"] = s.batteryControlEnabled;
    o["batteryControlSailingBand"] = s.batteryControlSailingBand;
    o["heatProtectionThresholdC"] = s.heatProtectionThresholdC;
    o["heatProtectionHysteresisC"] = s.heatProtectionHysteresisC;
    o["smartTopOffRules"] = topOffRulesJSON(s.smartTopOffRules, out);
    o["userHasApprovedHelperBefore"] = s.userHasApprovedHelperBefore;
    putOptional(o, "helperBundleCDHashAtLastConnect", s.helperBundleCDHashAtLastConnect,
                [](const std::string& text) { return text; });
    putOptional(o, "chargeLimitAdvancedCTADismissedAt", s.chargeLimitAdvancedCTADismissedAt,
                encodeDate);
}

}  // namespace

SettingsDecoding SettingsCoder::decode(const json& object, WallTime now) {
    // The one check whose error is meant to reach the caller. It runs first because the reader
    // looks up keys and expects an object.
    requireObject(object);
    SettingsDecoding result;
    // The reader appends straight into `result.problems`, so `result` has to be declared before it
    // and stay in place while the fields are read.
    FieldReader in(object, result.problems);
    readGeneral(in, result.settings);
    readInsightsAndLayout(in, result.settings, now);
    readAppState(in, result.settings);
    return result;
}

SettingsEncoding SettingsCoder::encode(const PelmoxSettings& settings) {
    SettingsEncoding result;
    // Made an object explicitly, so the result is one from the start and not null. The three
    // writers then only add keys to it.
    result.object = json::object();
    FieldWriter out(result.problems);
    writeGeneral(result.object, settings, out);
    writeInsightsAndLayout(result.object, settings, out);
    writeAppState(result.object, settings, out);
    return result;
}

}  // namespace pelmox
