#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/SleepSetting.h"

namespace pelmox {

// The system power settings of the simulated Mac, kept in "power-settings.json" (a JSON object
// of setting name to value) in the simulated controller's folder, so that a setting outlives the
// process that wrote it, as the real one does. A missing file holds no settings.
//
// setSystemPowerSetting answers badArgument for "SleepDisabled" with a value that is not a
// Boolean, IOReturnCode::error when the file cannot be written. Failure injection for tests:
// refused writes and unreadable settings. Every write is recorded. Thread-safe within the
// process.
class SimulatedSleepSetting final : public SleepSetting {
public:
    static constexpr const char* fileName = "power-settings.json";

    explicit SimulatedSleepSetting(std::filesystem::path directory);

    IOReturn setSystemPowerSetting(std::string_view key, const PropertyValue& value) override;
    std::optional<PropertyDictionary> copySystemPowerSettings() const override;

    // The next `count` writes answer `status` and change nothing.
    void failNextSets(IOReturn status, int count = 1);
    // While false, copySystemPowerSettings() has no value.
    void setReadable(bool readable);

    // The writes handed to setSystemPowerSetting, in order, whatever they answered.
    std::vector<std::pair<std::string, PropertyValue>> setCalls() const;

private:
    std::optional<PropertyDictionary> readLocked() const;

    const std::filesystem::path directory_;
    Logger log_{"com.pelmox.sim", "SimulatedSleepSetting"};
    mutable std::mutex mutex_;
    std::deque<IOReturn> failures_;
    bool readable_ = true;
    std::vector<std::pair<std::string, PropertyValue>> setCalls_;
};

}  // namespace pelmox
