#include "Platform/Simulated/SimulatedSmartCharge.h"

#include <array>

namespace pelmox {

struct SimulatedSmartCharge::State {
    mutable std::mutex mutex;
    SimulatedSmartChargeConfig config;
    std::vector<std::uint32_t> setCalls;
    std::string loadedPath;
    std::string clientName;
};

class SimulatedSmartCharge::Client : public SmartChargeClient {
public:
    explicit Client(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool respondsTo(std::string_view selector) const override {
        static constexpr std::array<std::string_view, 5> known{
            "isMCLSupported", "isMCLCurrentlyEnabled:", "getMCLLimitWithError:",
            "availableChargeLimitsWithError:", "setMCLLimit:error:"};
        std::lock_guard lock(state_->mutex);
        if (state_->config.missingSelectors.contains(selector)) return false;
        for (auto name : known) {
            if (name == selector) return true;
        }
        return false;
    }

    bool isMCLSupported() override {
        std::lock_guard lock(state_->mutex);
        return state_->config.supported;
    }

    std::optional<PropertyValue> availableChargeLimits(std::optional<SmartChargeCallError>& error) override {
        std::lock_guard lock(state_->mutex);
        if (state_->config.availableLimitsError) {
            error = SmartChargeCallError{*state_->config.availableLimitsError};
            return std::nullopt;
        }
        return state_->config.availableLimits;
    }

    bool isMCLCurrentlyEnabled(std::optional<SmartChargeCallError>& error) override {
        std::lock_guard lock(state_->mutex);
        if (state_->config.engagedError) {
            error = SmartChargeCallError{*state_->config.engagedError};
            return false;
        }
        return state_->config.engaged;
    }

    std::uint32_t getMCLLimit(std::optional<SmartChargeCallError>& error) override {
        std::lock_guard lock(state_->mutex);
        if (state_->config.getError) {
            error = SmartChargeCallError{*state_->config.getError};
            return 0;
        }
        return state_->config.limit;
    }

    bool setMCLLimit(std::uint32_t limit, std::optional<SmartChargeCallError>& error) override {
        std::lock_guard lock(state_->mutex);
        state_->setCalls.push_back(limit);
        auto& config = state_->config;
        if (config.setError) error = SmartChargeCallError{*config.setError};
        if (config.setError || !config.setAccepted) return config.setAccepted;
        if (!config.ignoresSets) config.limit = limit;
        return true;
    }

private:
    std::shared_ptr<State> state_;
};

SimulatedSmartCharge::SimulatedSmartCharge(SimulatedSmartChargeConfig config)
    : state_(std::make_shared<State>()) {
    state_->config = std::move(config);
}

bool SimulatedSmartCharge::load(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    if (!state_->config.frameworkPresent) return false;
    state_->loadedPath = path;
    return true;
}

bool SimulatedSmartCharge::hasClientClass(std::string_view className) {
    std::lock_guard lock(state_->mutex);
    return state_->config.classPresent && className == clientClassName;
}

std::shared_ptr<SmartChargeClient> SimulatedSmartCharge::makeClient(std::string_view className,
                                                                    std::string_view clientName) {
    std::lock_guard lock(state_->mutex);
    if (!state_->config.classPresent || className != clientClassName || !state_->config.initReturnsObject) {
        return nullptr;
    }
    state_->clientName = std::string(clientName);
    return std::make_shared<Client>(state_);
}

void SimulatedSmartCharge::configure(const std::function<void(SimulatedSmartChargeConfig&)>& change) {
    std::lock_guard lock(state_->mutex);
    change(state_->config);
}

SimulatedSmartChargeConfig SimulatedSmartCharge::config() const {
    std::lock_guard lock(state_->mutex);
    return state_->config;
}

std::vector<std::uint32_t> SimulatedSmartCharge::setCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->setCalls;
}

std::string SimulatedSmartCharge::loadedPath() const {
    std::lock_guard lock(state_->mutex);
    return state_->loadedPath;
}

std::string SimulatedSmartCharge::clientName() const {
    std::lock_guard lock(state_->mutex);
    return state_->clientName;
}

}  // namespace pelmox
