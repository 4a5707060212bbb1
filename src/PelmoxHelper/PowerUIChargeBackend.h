#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Logging/Logger.h"
#include "Platform/PowerManagement/SmartChargeClient.h"

namespace pelmox {

// The system's native charge limit, for Macs whose controller offers neither SMC charge-inhibit
// key set. Wraps the platform's smart-charge client: checks at creation that every needed call
// is there, learns the limits the system accepts, snaps requested limits onto them, sets and
// reads back. Created once at helper boot; afterwards called only on the SMC queue, no lock.
class PowerUIChargeBackend {
public:
    static constexpr const char* frameworkPath = "/System/Library/PrivateFrameworks/PowerUI.framework/PowerUI";
    static constexpr const char* clientClassName = "PowerUISmartChargeClient";
    static constexpr const char* clientName = "Pelmox";

    class BackendError : public std::runtime_error {
    public:
        enum class Case { rejected, objcCallFailed };

        static BackendError rejected(std::int64_t limit);
        static BackendError objcCallFailed(std::string description);

        Case kind() const { return kind_; }
        std::int64_t limit() const { return limit_; }               // rejected
        const std::string& detail() const { return detail_; }       // objcCallFailed
        std::string description() const { return what(); }

    private:
        BackendError(Case kind, std::string description) : std::runtime_error(std::move(description)), kind_(kind) {}

        Case kind_;
        std::int64_t limit_ = 0;
        std::string detail_;
    };

    // The backend, or null when the framework, the client class, an instance, any of the five
    // calls or support is missing, or the accepted limits cannot be read or lack 100. Nothing
    // is logged on failure.
    static std::unique_ptr<PowerUIChargeBackend> create(SmartChargeFramework& framework);

    // The accepted limits in percent: 1...100, ascending, containing 100.
    const std::vector<std::int64_t>& limits() const { return limits_; }
    std::int64_t lowestAcceptedLimit() const { return limits_.empty() ? 80 : limits_.front(); }

    // `percent` clamped into lowestAcceptedLimit()...100.
    std::int64_t snapped(std::int64_t percent) const;
    // Sets the snapped percent (100 is sent as 0, "no limit"); true when the read-back equals
    // it. Throws BackendError.
    bool setLimit(std::int64_t percent);
    // The current limit in percent, 100 when the system has none. Throws BackendError.
    std::int64_t readLimit();

private:
    PowerUIChargeBackend(std::shared_ptr<SmartChargeClient> client, std::vector<std::int64_t> limits);

    Logger log_{"com.pelmox.app.helper", "PowerUIChargeBackend"};
    std::shared_ptr<SmartChargeClient> client_;
    std::vector<std::int64_t> limits_;
};

}  // namespace pelmox
