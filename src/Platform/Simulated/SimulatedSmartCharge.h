#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/SmartChargeClient.h"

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
    std::uint32_t limit = 0;              // the current limit, 0 for none
    bool engaged = true;                  // isMCLCurrentlyEnabled:'s answer
    std::optional<std::string> engagedError;  // isMCLCurrentlyEnabled: sets this error
};

// The system's native charge limit on the simulated Mac. Nothing is loaded: load() succeeds
// exactly when `frameworkPresent`. Thread-safe; clients share the framework's state.
class SimulatedSmartCharge : public SmartChargeFramework {
public:
    explicit SimulatedSmartCharge(SimulatedSmartChargeConfig config = {});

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
