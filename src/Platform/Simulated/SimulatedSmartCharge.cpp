/*
 * Plays a charge limit service whose answers, refusals and errors come from a configuration. A
 * caller can load the framework, ask for the client class and make a client, though makeClient
 * does not check that load was called. The object and its clients share one State, so a later
 * configure shows in clients already made, and a client can outlive the object. With a limit
 * directory the limit lives in a file that is read again at each query; without one it lives in
 * the configuration.
 */
#include "Platform/Simulated/SimulatedSmartCharge.h"

#include <fcntl.h>

#include <array>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/BoundedJson.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

namespace {

const Logger& smartChargeLog() {
    static const Logger& logger = Logger::lasting("com.pelmox.sim", "SimulatedSmartCharge");
    return logger;
}

// The stored raw limit (0: none); no value when the file cannot be read or holds no limit.
std::optional<std::uint32_t> readRawLimit(const std::filesystem::path& directory) {
    int errorNumber = 0;
    const auto text = readFileAt(AT_FDCWD, (directory / SimulatedSmartCharge::limitFileName).string(), &errorNumber);
    // A missing file means that no limit was stored, which is 0; a file that exists but cannot be
    // read must not pass for that.
    if (!text) return errorNumber == ENOENT ? std::optional<std::uint32_t>(0) : std::nullopt;
    const auto parsed = BoundedJson::parse(*text);
    const auto& json = parsed.document;
    // The end iterator also marks failure, so one test below covers bad text, a root that is no
    // object and a missing key.
    const auto limit = parsed.parsed() && json.is_object() ? json.find("limit") : json.end();
    // The end test comes first because the others dereference. Negative numbers, fractions and
    // strings fail the type test. The range is checked at 64 bits, as 4294967376 cut to 32 bits
    // would pass for 80.
    if (limit == json.end() || !limit->is_number_unsigned() || limit->get<std::uint64_t>() > 100) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(limit->get<std::uint64_t>());
}

}  // namespace

struct SimulatedSmartCharge::State {
    mutable std::mutex mutex;
    SimulatedSmartChargeConfig config;
    std::optional<std::filesystem::path> limitDirectory;
    std::vector<std::uint32_t> setCalls;
    std::string loadedPath;
    std::string clientName;

    // Under the mutex.
    std::uint32_t currentLimit(std::optional<SmartChargeCallError>& error) const {
        if (!limitDirectory) return config.limit;
        if (const auto stored = readRawLimit(*limitDirectory)) return *stored;
        // The 0 returned with this error looks like "no limit", so callers have to check the
        // error.
        error = SmartChargeCallError{"The charge limit could not be read."};
        return 0;
    }
    // Needs the mutex held, through the file write too, so clients sharing this State read and
    // store one at a time.
    bool storeLimit(std::uint32_t limit, std::optional<SmartChargeCallError>& error) {
        if (!limitDirectory) {
            config.limit = limit;
            return true;
        }
        // For 80 the file holds {"limit":80} and a line end, a form readRawLimit accepts.
        const std::string text = nlohmann::json{{"limit", limit}}.dump() + "\n";
        if (const auto failure = writeFileAtomically(*limitDirectory / limitFileName, text, 0644)) {
            smartChargeLog().error("charge limit not stored: {}", *failure);
            error = SmartChargeCallError{"The charge limit could not be stored."};
            return false;
        }
        return true;
    }
};

class SimulatedSmartCharge::Client : public SmartChargeClient {
public:
    explicit Client(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool respondsTo(std::string_view selector) const override {
        static constexpr std::array<std::string_view, 5> known{
            "isMCLSupported", "isMCLCurrentlyEnabled:", "getMCLLimitWithError:",
            "availableChargeLimitsWithError:", "setMCLLimit:error:"};
        std::lock_guard lock(state_->mutex);
        // Tested before the known names, so the configuration can withhold a selector the client
        // implements. Names match whole, colons included.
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
        return state_->currentLimit(error);
    }

    bool setMCLLimit(std::uint32_t limit, std::optional<SmartChargeCallError>& error) override {
        std::lock_guard lock(state_->mutex);
        // Recorded before the outcome is decided, so refused and ignored calls are listed too.
        state_->setCalls.push_back(limit);
        auto& config = state_->config;
        // The configured error and result are independent: setError with setAccepted true gives an
        // error and true, while setAccepted false alone gives false and no error. Neither case
        // reaches storage. With ignoresSets the call reports success and the old limit stays.
        if (config.setError) error = SmartChargeCallError{*config.setError};
        if (config.setError || !config.setAccepted) return config.setAccepted;
        if (config.ignoresSets) return true;
        return state_->storeLimit(limit, error);
    }

private:
    std::shared_ptr<State> state_;
};

SimulatedSmartCharge::SimulatedSmartCharge(SimulatedSmartChargeConfig config)
    : state_(std::make_shared<State>()) {
    state_->config = std::move(config);
}

SimulatedSmartCharge::SimulatedSmartCharge(SimulatedSmartChargeConfig config, std::filesystem::path limitDirectory)
    : SimulatedSmartCharge(std::move(config)) {
    state_->limitDirectory = std::move(limitDirectory);
}

// A raw 0, which a missing file also yields, becomes 100 percent; 80 stays 80, and an unreadable
// file gives no value.
std::optional<std::int64_t> SimulatedSmartCharge::storedLimitPercent(const std::filesystem::path& directory) {
    const auto raw = readRawLimit(directory);
    if (!raw) return std::nullopt;
    return *raw == 0 ? 100 : static_cast<std::int64_t>(*raw);
}

bool SimulatedSmartCharge::load(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    // A failed load leaves the path of an earlier successful one in place.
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
    // The class can be present and still give no object, through initReturnsObject. A refused call
    // leaves the recorded client name unchanged.
    if (!state_->config.classPresent || className != clientClassName || !state_->config.initReturnsObject) {
        return nullptr;
    }
    state_->clientName = std::string(clientName);
    return std::make_shared<Client>(state_);
}

// The change runs under the mutex, which is not recursive, so it must not call this object or its
// clients.
void SimulatedSmartCharge::configure(const std::function<void(SimulatedSmartChargeConfig&)>& change) {
    std::lock_guard lock(state_->mutex);
    change(state_->config);
}

SimulatedSmartChargeConfig SimulatedSmartCharge::config() const {
    std::lock_guard lock(state_->mutex);
    return state_->config;
}

// Returns a copy, which stays as it is while clients add further calls.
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
