#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// A short-lived text (a view's toast): shown at once, cleared `lifetime` after the last show.
// A newer text replaces an older one at once and restarts the lifetime; the older deadline then
// clears nothing. The deadline runs on the injected clock and clears on the main queue. Main
// thread only.
class TransientMessage {
public:
    TransientMessage(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue, Duration lifetime);
    TransientMessage(const TransientMessage&) = delete;
    TransientMessage& operator=(const TransientMessage&) = delete;

    void show(std::string text);
    const std::optional<std::string>& text() const { return text_; }

    // The text appeared, was replaced or was cleared.
    Signal<> changed;

private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> mainQueue_;
    Duration lifetime_;
    std::optional<std::string> text_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<TransientMessage*> self_ = std::make_shared<TransientMessage*>(this);  // weakly held by deadlines
};

}  // namespace pelmox
