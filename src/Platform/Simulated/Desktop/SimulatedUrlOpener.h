#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/Desktop/SimulatedWorkspace.h"

namespace pelmox {

// Opens nothing: records each URL it is asked to open, logs it, and answers whether the
// simulated Mac's workspace has a handler for it (see SimulatedWorkspace::unopenableURLs).
class SimulatedUrlOpener final : public UrlOpener {
public:
    explicit SimulatedUrlOpener(std::shared_ptr<SimulatedMac> mac) : workspace_(std::move(mac)) {}

    bool open(const std::string& url) override;

    // Every URL asked for, in order, whether it opened or not.
    std::vector<std::string> requestedURLs() const;

private:
    SimulatedWorkspaceReader workspace_;
    Logger log_{"com.pelmox.sim", "SimulatedUrlOpener"};
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
};

}  // namespace pelmox
