/*
 * Loads, repairs and saves the settings, which are stored as one JSON text under a single defaults
 * key. Loading falls back to defaults for whatever cannot be read, and sets the stored form of
 * such fields aside in `unreadFields_`. Saving encodes the settings in memory and puts those
 * stored forms back unless the field has changed since. The constructor loads first, then applies
 * the one-time migrations. A failed save leaves the settings in memory, records the problem and
 * emits `saveFailed`.
 */
#include "Services/Settings/SettingsManager.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>
#include <system_error>

#include "Models/JSONCoding.h"
#include "Models/Settings/SettingsCoder.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

using json = nlohmann::json;

std::string jsonText(const json& value) {
    // Replace rather than throw on invalid UTF-8 in a user-typed string: a save must not fail.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void turnContainerBordersOff(PelmoxSettings& settings) {
    settings.showContainerBorders = false;
}

void collapseAllSections(PelmoxSettings& settings) {
    const auto all = allPopoverSectionIdentifiers();
    settings.collapsedSections = {all.begin(), all.end()};
}

// "lowPowerRules[2].kind" belongs to "lowPowerRules".
std::string topLevelKey(const std::string& field) { return field.substr(0, field.find_first_of(".[")); }

// The stored value at a coding path ("lowPowerRules[2].kind"); none when the path leads nowhere.
const json* valueAtPath(const json& object, std::string_view path) {
    // For "lowPowerRules[2].kind" the passes take the key "lowPowerRules", index 2, the dot and
    // the key "kind". A step that does not fit the stored value gives null.
    const json* at = &object;
    while (!path.empty() && at != nullptr) {
        if (path.front() == '.') {
            path.remove_prefix(1);
        } else if (path.front() == '[') {
            const auto close = path.find(']');
            std::size_t index = 0;
            // std::min keeps the parsed range inside the path when the closing bracket is missing.
            // The number must also end exactly at the bracket, so "[2x]" is rejected.
            const auto [end, error] = std::from_chars(path.data() + 1, path.data() + std::min(close, path.size()), index);
            if (close == std::string_view::npos || error != std::errc() || end != path.data() + close ||
                !at->is_array() || index >= at->size()) {
                return nullptr;
            }
            at = &(*at)[index];
            path.remove_prefix(close + 1);
        } else {
            const auto key = path.substr(0, path.find_first_of(".["));
            const auto found = at->is_object() ? at->find(key) : at->end();
            at = at->is_object() && found != at->end() ? &*found : nullptr;
            path.remove_prefix(key.size());
        }
    }
    return at;
}

// The reason, with the stored plain value it is about when the reason does not quote it already.
std::string reasonWithValue(const SettingsProblem& problem, const json& object) {
    const json* value = valueAtPath(object, problem.field);
    // Objects and arrays are left out of the message; plain values alone are quoted.
    if (value == nullptr || !value->is_primitive()) return problem.reason;
    const std::string shown = value->is_string() ? value->get_ref<const std::string&>() : value->dump();
    if (problem.reason.find(shown) != std::string::npos) return problem.reason;
    return problem.reason + " (stored: " +
           clippedUTF8(value->dump(-1, ' ', false, json::error_handler_t::replace), 80) + ")";
}

// False for a card with no stored tier and for a stored text that names no known tier, so
// reconcileTiers() replaces both.
bool tierIsSupported(const std::string* stored, const std::vector<CardTier>& supported) {
    if (stored == nullptr) return false;
    const auto tier = fromRawValue<CardTier>(*stored);
    return tier && std::find(supported.begin(), supported.end(), *tier) != supported.end();
}

// Gives every stored layout preset that reads as one but has no "id" (or null there) a fresh
// identifier in the stored record itself, so the identifier is stored with it even while the
// list is kept as stored for an entry that cannot be read. Whether any was given.
bool assignMissingPresetIds(json& object, WallTime now) {
    const auto presets = object.find("dashboardPresets");
    if (presets == object.end() || !presets->is_array()) return false;
    bool assigned = false;
    for (json& preset : *presets) {
        if (!preset.is_object()) continue;
        const auto id = preset.find("id");
        if (id != preset.end() && !id->is_null()) continue;
        try {
            std::vector<DecodingError> dropped;
            // The right side is evaluated before `preset["id"]` is touched, so a preset that
            // throws does not gain an empty "id". Entries in `dropped` are ignored here because
            // the later decode goes over the same preset.
            preset["id"] = DashboardPreset::fromJSON(preset, now, dropped).id.uuidString();
            assigned = true;
        } catch (const DecodingError&) {
            // Not a preset: left as stored, and reported by the decoder.
        }
    }
    return assigned;
}

}  // namespace

SettingsManager::SettingsManager(UserDefaults& defaults) : defaults_(defaults) {
    // load() also sets `presetIdsAssigned_`, so it has to run before the check below.
    settings.set(load());
    if (presetIdsAssigned_) {
        log_.info("A saved dashboard layout had no identifier; stored with a new one");
        // Saved at once, since otherwise the layout would get a different identifier at each
        // start.
        save();
    }
    // Charts always open on the shortest scale; stored on the next save.
    settings.modify([](PelmoxSettings& s) { s.historyTimeScale = HistoryTimeScale::tenMinutes; });
    runMigration(containerBordersMigrationKey, turnContainerBordersOff);
    runMigration(collapsedSectionsMigrationKey, collapseAllSections);
}

SettingsManager& SettingsManager::shared() {
    static SettingsManager* const instance = new SettingsManager(UserDefaults::standard());
    return *instance;
}

PelmoxSettings SettingsManager::load() {
    const auto stored = defaults_.value(key);
    // Nothing stored is a normal first run and is not logged as an error.
    if (!stored) return PelmoxSettings();
    if (!stored->is_string()) {
        log_.error("Stored settings are not JSON text ({}); using defaults", stored->type_name());
        // The copy is made before returning defaults because the next save overwrites the stored
        // value.
        keepUnreadableCopy(jsonText(*stored));
        return PelmoxSettings();
    }
    const std::string& text = stored->get_ref<const std::string&>();
    auto parsed = BoundedJson::parse(text);
    json& object = parsed.document;
    if (!parsed.parsed() || !object.is_object()) {
        log_.error("Stored settings ({} bytes) are not a JSON object ({}); using defaults", text.size(),
                   parsed.parsed() ? std::string(object.type_name()) : parsed.problem);
        keepUnreadableCopy(text);
        return PelmoxSettings();
    }
    const WallTime now = std::chrono::system_clock::now();
    // Runs before decoding, so the decoded presets carry the same identifiers as the stored
    // record.
    presetIdsAssigned_ = assignMissingPresetIds(object, now);
    auto decoded = SettingsCoder::decode(object, now);
    if (decoded.problems.empty()) return std::move(decoded.settings);
    // The settings as decoded are encoded again, so that restoreUnreadFields() can later compare
    // values in the form that save() produces.
    const json asRead = SettingsCoder::encode(decoded.settings).object;
    for (const auto& problem : decoded.problems) {
        // The settings are the person's own: the reason is logged as it is, quoted value and all.
        log_.error("Setting {} in {} could not be read and is left at its default: {}; the stored value is kept "
                   "until the setting is changed in Pelmox",
                   problem.field, defaults_.file(), reasonWithValue(problem, object));
        // The whole top-level value is kept even when one element failed: a problem in
        // "lowPowerRules[2].kind" keeps the complete stored list.
        const std::string field = topLevelKey(problem.field);
        if (const auto found = object.find(field); found != object.end()) {
            unreadFields_[field] = {*found, asRead.value(field, json())};
        }
    }
    return std::move(decoded.settings);
}

// Suppose a field was stored as "abc" and read as its default 30. While it still encodes to 30,
// "abc" is written back. Once it encodes to 45, the entry is dropped and 45 is saved, and a later
// return to 30 is saved as 30.
void SettingsManager::restoreUnreadFields(json& encoded) {
    for (auto field = unreadFields_.begin(); field != unreadFields_.end();) {
        const auto current = encoded.find(field->first);
        // A field the encoder leaves out counts as null, matching the fallback load() used for
        // `asRead`.
        const json value = current == encoded.end() ? json() : *current;
        if (value != field->second.asRead) {
            field = unreadFields_.erase(field);  // changed in the program: its value holds now
            continue;
        }
        encoded[field->first] = field->second.stored;
        ++field;
    }
}

void SettingsManager::keepUnreadableCopy(const std::string& raw) {
    json copies = defaults_.value(unreadableKey).value_or(json::array());
    // A value of another type under this key is replaced by a new list. Copies are appended at the
    // end, so trimming from the front drops the oldest.
    if (!copies.is_array()) copies = json::array();
    copies.push_back(raw);
    while (copies.size() > keptUnreadableCopies) copies.erase(copies.begin());
    if (!defaults_.set(unreadableKey, std::move(copies))) {
        log_.error("Could not keep a copy of the unreadable settings under {}", unreadableKey);
        return;
    }
    log_.error("Kept a copy of the unreadable settings under {}", unreadableKey);
}

void SettingsManager::runMigration(std::string_view flagKey, void (*apply)(PelmoxSettings&)) {
    // An unset flag means not yet run, so a first start with default settings applies the
    // migration too.
    if (defaults_.boolean(flagKey).value_or(false)) return;
    settings.modify(apply);
    // The flag goes first so the migration never runs twice, even if the save below fails.
    defaults_.set(flagKey, true);
    save();
}

bool SettingsManager::save() {
    auto encoded = SettingsCoder::encode(settings.get());
    // Encoding problems are logged but do not stop the save; the rest of the settings is still
    // written.
    for (const auto& problem : encoded.problems) {
        log_.error("Setting {} could not be saved as it is: {}", problem.field, problem.reason);
    }
    // Has to happen between encoding and writing, or defaults would overwrite stored values that
    // could not be read.
    restoreUnreadFields(encoded.object);
    if (defaults_.set(key, jsonText(encoded.object))) {
        if (unsaved_) log_.notice("Settings saved again after failed saves ({})", saveProblem_);
        unsaved_ = false;
        saveProblem_.clear();
        return true;
    }
    const std::string problem = defaults_.lastWriteProblem().value_or("the defaults file could not be written");
    log_.error("Saving the settings failed ({}); changes remain in memory and are saved again shortly", problem);
    unsaved_ = true;
    saveProblem_ = problem;
    // Emitted last, so `unsaved_` and `saveProblem_` are already up to date when listeners run.
    saveFailed.emit();
    return false;
}

void SettingsManager::reset() {
    // Cleared before saving: the defaults may equal what was read for an unreadable field, and
    // save() would then put the old stored value back.
    unreadFields_.clear();
    settings.set(PelmoxSettings());
    save();
}

// Gives listed cards whose stored tier is missing or unsupported their default tier; stored tiers
// of cards not listed stay as they are.
void SettingsManager::reconcileTiers(const std::vector<CardTierSupport>& cards) {
    auto tiers = settings.snapshot()->dashboardCardTiers;
    bool changed = false;
    for (const auto& card : cards) {
        const auto found = tiers.find(card.id);
        const std::string* stored = found == tiers.end() ? nullptr : &found->second;
        if (tierIsSupported(stored, card.supported)) continue;
        const std::string replacement(rawValue(card.defaultTier));
        // A default tier missing from the card's own supported list would otherwise count as a
        // change, and cause a save, on each call.
        if (stored != nullptr && *stored == replacement) continue;
        // The local copy is kept in step, so a card listed twice is checked against its new tier.
        tiers[card.id] = replacement;
        settings.modify([&](PelmoxSettings& s) { s.dashboardCardTiers[card.id] = replacement; });
        changed = true;
    }
    if (changed) save();
}

}  // namespace pelmox
