/*
 * Records each URL before judging it, so refused ones are listed too, then answers from the
 * workspace as it is at that moment.
 */
#include "Platform/Simulated/Desktop/SimulatedUrlOpener.h"

namespace pelmox {

bool SimulatedUrlOpener::open(const std::string& url) {
    {
        std::lock_guard lock(mutex_);
        requested_.push_back(url);
    }
    // Runs after the lock is released, so parsing the workspace does not hold up requestedURLs.
    const bool opened = workspace_.current().canOpen(url);
    log_.info("open {}: {}", url, opened ? "opened" : "no handler");
    return opened;
}

std::vector<std::string> SimulatedUrlOpener::requestedURLs() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

}  // namespace pelmox
