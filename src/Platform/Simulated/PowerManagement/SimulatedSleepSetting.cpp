/*
 * Keeps power settings in one JSON file that is read afresh on each access, so no settings are
 * cached in memory. A write merges one key into what readLocked() finds and then replaces the
 * file. The mutex covers that whole sequence, so two threads sharing this object cannot lose each
 * other's keys.
 */
#include "Platform/Simulated/PowerManagement/SimulatedSleepSetting.h"

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"

namespace pelmox {

SimulatedSleepSetting::SimulatedSleepSetting(std::filesystem::path directory) : directory_(std::move(directory)) {}

IOReturn SimulatedSleepSetting::setSystemPowerSetting(std::string_view key, const PropertyValue& value) {
    std::lock_guard lock(mutex_);
    setCalls_.emplace_back(std::string(key), value);
    // A queued failure is used up even by a call whose value would be refused below.
    if (!failures_.empty()) {
        const IOReturn status = failures_.front();
        failures_.pop_front();
        return status;
    }
    if (key == "SleepDisabled" && !value.isBool()) return IOReturnCode::badArgument;
    // Starting from the stored settings keeps the other keys. A file that cannot be read counts as
    // empty here, so this key is then the only one written. The readable_ flag plays no part.
    auto settings = readLocked().value_or(PropertyDictionary{});
    settings[std::string(key)] = value;
    if (auto failure = ensureDirectoryExists(directory_)) {
        log_.error("power settings directory: {}", *failure);
        return IOReturnCode::error;
    }
    const std::string text = PropertyValue(settings).toJson().dump(2);
    if (auto failure = writeFileAtomically(directory_ / fileName, text, 0644)) {
        log_.error("power settings write: {}", *failure);
        return IOReturnCode::error;
    }
    return IOReturnCode::success;
}

std::optional<PropertyDictionary> SimulatedSleepSetting::copySystemPowerSettings() const {
    std::lock_guard lock(mutex_);
    if (!readable_) return std::nullopt;
    return readLocked();
}

// A missing file holds no settings; one that does not parse as an object cannot be read.
std::optional<PropertyDictionary> SimulatedSleepSetting::readLocked() const {
    const auto path = directory_ / fileName;
    std::error_code error;
    // The error_code overload does not throw; a check that fails gives false and so counts as a
    // missing file.
    if (!std::filesystem::exists(path, error)) return PropertyDictionary{};
    auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    const auto parsed = BoundedJson::parse(*text);
    const auto& json = parsed.document;
    if (!parsed.parsed() || !json.is_object()) {
        log_.error("power settings file {} is not a JSON object", path);
        return std::nullopt;
    }
    auto value = PropertyValue::fromJson(json);
    if (const auto* settings = value.dictionary()) return *settings;
    return std::nullopt;
}

void SimulatedSleepSetting::failNextSets(IOReturn status, int count) {
    std::lock_guard lock(mutex_);
    // Calls add up: two of one status and then one of another fail the next three writes in that
    // order. A count of 0 adds nothing.
    for (int i = 0; i < count; ++i) failures_.push_back(status);
}

void SimulatedSleepSetting::setReadable(bool readable) {
    std::lock_guard lock(mutex_);
    readable_ = readable;
}

std::vector<std::pair<std::string, PropertyValue>> SimulatedSleepSetting::setCalls() const {
    std::lock_guard lock(mutex_);
    return setCalls_;
}

}  // namespace pelmox
