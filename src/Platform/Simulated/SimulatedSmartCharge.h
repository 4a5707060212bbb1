#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/PowerManagement/SmartChargeClient.h"

namespace pelmox {

// How the simulated smart-charge framework behaves; every failure the helper must survive is a
// field here.
struct SimulatedSmartChargeConfig {
    bool frameworkPresent = true;
    bool classPresent = true;
    bool initReturnsObject = true;
    std::set<std::string, std::less<>> missingSelectors;
    bool supported = true;
    std::optional<PropertyValue> availableLimits = PropertyArray{80, 85, 90, 95, 100};
    std::optional<std::string> availableLimitsError;
    std::optional<std::string> setError;  // setMCLLimit:error: sets this error
    bool setAccepted = true;              // setMCLLimit:error:'s Boolean
    bool ignoresSets = false;             // accepts a limit and keeps the old one
    std::optional<std::string> getError;  // getMCLLimitWithError: sets this error
    std::uint32_t limit = 0;              // the current limit, 0 for none (in memory only)
    bool engaged = true;                  // isMCLCurrentlyEnabled:'s answer
    std::optional<std::string> engagedError;  // isMCLCurrentlyEnabled: sets this error
};

// The system's native charge limit on the simulated Mac. Nothing is loaded: load() succeeds
// exactly when `frameworkPresent`. Thread-safe; clients share the framework's state.
//
// The limit lives in memory, or, given a directory, in its file "charge-limit.json"
// ({"limit": 80}; 0 or no file: none), written atomically (0644) so that the simulated battery
// of every process obeys it (SimulatedSmcChargeControl reads it beside the SMC key store).
class SimulatedSmartCharge : public SmartChargeFramework {
public:
    static constexpr const char* limitFileName = "charge-limit.json";

    explicit SimulatedSmartCharge(SimulatedSmartChargeConfig config = {});
    SimulatedSmartCharge(SimulatedSmartChargeConfig config, std::filesystem::path limitDirectory);

    // The limit stored in `directory` as a percentage (100 when none); no value when the file
    // exists but cannot be read or is not a limit.
    static std::optional<std::int64_t> storedLimitPercent(const std::filesystem::path& directory);

    bool load(const std::string& path) override;
    bool hasClientClass(std::string_view className) override;
    std::shared_ptr<SmartChargeClient> makeClient(std::string_view className,
                                                  std::string_view clientName) override;

    void configure(const std::function<void(SimulatedSmartChargeConfig&)>& change);
    SimulatedSmartChargeConfig config() const;
    // The values passed to setMCLLimit:error:, in order.
    std::vector<std::uint32_t> setCalls() const;
    std::string loadedPath() const;
    std::string clientName() const;

    static constexpr std::string_view clientClassName = "PowerUISmartChargeClient";

private:
    struct State;
    class Client;
    std::shared_ptr<State> state_;
};

}  // namespace pelmox
